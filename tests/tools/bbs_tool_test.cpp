// owlgate-bbs run as a real program on real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "msgbase/base_header.h"
#include "msgbase/message_base.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

ChildOutcome Tool(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
  ChildOptions c;
  c.Argv = {OWLGATE_BBS_BIN};
  c.Argv.insert(c.Argv.end(), args.begin(), args.end());
  c.StdinBytes = std::move(input);
  c.EnvAdd = {"OWLGATE_NOW=2026-12-22T14:30:00"};
  c.TimeLimitSeconds = 120;
  return RunChild(c);
}

class BbsToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ChildOutcome o = Tool({"init", dir_.path()});
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
  }
  // Patches 4 little-endian bytes of a file.
  void PutI32At(const std::string& file, size_t offset, int32_t value) {
    std::string bytes = ReadFileBytes(dir_.File(file));
    ASSERT_GE(bytes.size(), offset + 4);
    PutI32(MutableBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), offset, value);
    ASSERT_TRUE(WriteFileBytes(dir_.File(file), bytes));
  }
  TempDir dir_;
};

TEST_F(BbsToolTest, SampleBbsPassesCheckAndHasTheMix) {
  const ChildOutcome check = Tool({"check", dir_.path()});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  // The clean verdict is the tool's answer: standard output, nothing on error.
  EXPECT_EQ(check.Out, "No violations in 6 message base(s) and the BBS's tree files\n");
  EXPECT_EQ(check.Err, "");

  const ChildOutcome general = Tool({"dump", dir_.path(), "GENERAL"});
  ASSERT_EQ(general.ExitCode, 0) << general.Err;
  EXPECT_NE(general.Out.find("  count: 14\n"), std::string::npos);
  EXPECT_NE(general.Out.find("  to: Robin Hale\n"), std::string::npos);
  EXPECT_NE(general.Out.find("  subject: Re: "), std::string::npos);
  // A line of exactly 255 characters survives the round trip.
  bool long_line = false;
  size_t pos = 0;
  while ((pos = general.Out.find("  | ", pos)) != std::string::npos) {
    const size_t end = general.Out.find('\n', pos);
    long_line |= end - pos - 4 == 255;
    pos = end;
  }
  EXPECT_TRUE(long_line);

  const ChildOutcome tech = Tool({"dump", dir_.path(), "tech"});
  EXPECT_NE(tech.Out.find("  compress: 1\n"), std::string::npos);
  const ChildOutcome fido = Tool({"dump", dir_.path(), "FIDONET"});
  EXPECT_NE(fido.Out.find("  netZone: 1\n"), std::string::npos);
  EXPECT_TRUE(PathExists(dir_.File("CONFIG.OWG")));
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.SUB")).substr(0, 9), "GENERAL\r\n");
}

TEST_F(BbsToolTest, PostSavesOneMessageThatDumpShows) {
  const std::string body = "First line\r\nSecond line with the end\n\nLast";
  const ChildOutcome post = Tool({"post", dir_.path(), "TECH", "--from", "Lee Park", "--to",
                                  "Robin Hale", "--subject", "Tool post"},
                                 body);
  ASSERT_EQ(post.ExitCode, 0) << post.Err;
  EXPECT_EQ(post.Out, "Saved message 13 in TECH\n");
  const ChildOutcome json = Tool({"dump", dir_.path(), "TECH", "--json"});
  ASSERT_EQ(json.ExitCode, 0);
  const size_t at = json.Out.find("\"number\":13,");
  ASSERT_NE(at, std::string::npos);
  const std::string tail = json.Out.substr(at);
  EXPECT_NE(tail.find("\"from\":\"Lee Park\",\"to\":\"Robin Hale\",\"subject\":\"Tool post\","
                      "\"lines\":[\"First line\",\"Second line with the end\",\"\",\"Last\"]"),
            std::string::npos)
      << tail.substr(0, 600);
  EXPECT_NE(tail.find("\"year\":26,\"month\":12,\"day\":22,\"hour\":14,\"minute\":30"),
            std::string::npos);
  EXPECT_EQ(Tool({"check", dir_.path()}).ExitCode, 0);
}

// The tools meet a UTF-8 terminal: post stores code page 437, dump shows
// it as UTF-8 again (--raw the stored bytes), and To defaults to All.
TEST_F(BbsToolTest, PostAndDumpSpeakUtf8) {
  const ChildOutcome post =
      Tool({"post", dir_.path(), "TECH", "--from", "Ren\u00E9 Fox", "--subject", "\u00A3 5"},
           "Box \u2500\u2500 \u2588\n");
  ASSERT_EQ(post.ExitCode, 0) << post.Err;
  const ChildOutcome plain = Tool({"dump", dir_.path(), "TECH"});
  const size_t at = plain.Out.find("\nMessage 13\n");
  ASSERT_NE(at, std::string::npos) << plain.Out;
  EXPECT_NE(plain.Out.find("  from: Ren\u00E9 Fox\n  to: All\n  subject: \u00A3 5\n", at),
            std::string::npos)
      << plain.Out.substr(at);
  EXPECT_NE(plain.Out.find("  | Box \u2500\u2500 \u2588\n", at), std::string::npos);
  const ChildOutcome raw = Tool({"dump", dir_.path(), "TECH", "--raw"});
  EXPECT_NE(raw.Out.find("  from: Ren\x82 Fox\n  to: All\n  subject: \x9C 5\n"), std::string::npos);
  EXPECT_NE(raw.Out.find("  | Box \xC4\xC4 \xDB\n"), std::string::npos);
  const ChildOutcome json = Tool({"dump", dir_.path(), "TECH", "--json"});
  EXPECT_NE(json.Out.find("\"from\":\"Ren\u00E9 Fox\",\"to\":\"All\",\"subject\":\"\u00A3 5\""),
            std::string::npos);

  // A character code page 437 lacks is refused, naming it; nothing is saved.
  const ChildOutcome euro = Tool({"post", dir_.path(), "TECH", "--from", "A"}, "\u20AC 5\n");
  EXPECT_EQ(euro.ExitCode, 1);
  EXPECT_NE(euro.Err.find("the text holds \"\u20AC\", which code page 437 does not have"),
            std::string::npos)
      << euro.Err;
  EXPECT_EQ(Tool({"dump", dir_.path(), "TECH"}).Out.find("Message 14"), std::string::npos);
}

// check and dump find CONFIG.SL2 as the door does, and say where they
// looked when they do not; --version answers.
TEST_F(BbsToolTest, FindsTheConfigurationLikeTheDoor) {
  const std::string node = dir_.File("NODE1");
  ASSERT_TRUE(WriteFileBytes(node + "/CONFIG.SL2", ReadFileBytes(dir_.File("CONFIG.SL2"))));
  ASSERT_EQ(std::remove(dir_.File("CONFIG.SL2").c_str()), 0);
  const ChildOutcome lost = Tool({"check", dir_.path()});
  EXPECT_EQ(lost.ExitCode, 1);
  EXPECT_NE(lost.Err.find("CONFIG.SL2: cannot open the system configuration: not found in " +
                          dir_.path() + ", and SLBBS is not set"),
            std::string::npos)
      << lost.Err;
  ChildOptions c;
  c.Argv = {OWLGATE_BBS_BIN, "check", dir_.path()};
  c.EnvAdd = {"SLBBS=" + node};
  const ChildOutcome found = RunChild(c);
  EXPECT_EQ(found.ExitCode, 0) << found.Err << found.Out;
  c.Argv = {OWLGATE_BBS_BIN, "dump", dir_.path(), "GENERAL"};
  EXPECT_NE(RunChild(c).Out.find("  count: 14\n"), std::string::npos);

  for (const char* program : {OWLGATE_BBS_BIN, OWLGATE_CONFIG_BIN, OWLGATE_BIN}) {
    ChildOptions v;
    v.Argv = {program, "--version"};
    const ChildOutcome o = RunChild(v);
    EXPECT_EQ(o.ExitCode, 0) << program;
    EXPECT_NE(o.Out.find(" 1.00\n"), std::string::npos) << program << ": " << o.Out;
  }
}

TEST_F(BbsToolTest, PostRefusesWhatItCannotStore) {
  std::string many;
  for (int i = 0; i < 401; ++i) many += "x\n";
  EXPECT_EQ(Tool({"post", dir_.path(), "GENERAL", "--from", "A"}, many).ExitCode, 1);
  EXPECT_EQ(Tool({"post", dir_.path(), "NOSUCH", "--from", "A"}, "hi\n").ExitCode, 1);
  EXPECT_EQ(Tool({"post", dir_.path(), "GENERAL", "--from", "A"}, "").ExitCode, 1);
  EXPECT_EQ(Tool({"post", dir_.path(), "GENERAL"}, "hi\n").ExitCode, 2);
  const ChildOutcome check = Tool({"dump", dir_.path(), "GENERAL"});
  EXPECT_NE(check.Out.find("  count: 14\n"), std::string::npos);
}

// Record r of a .HDR file starts at 8332 + (r - 1) * 256.
size_t HeaderAt(int32_t r, size_t field) { return 8332 + static_cast<size_t>(r - 1) * 256 + field; }

TEST_F(BbsToolTest, CheckReportsEachKindOfDamage) {
  struct Damage {
    const char* File;
    size_t Offset;
    int32_t Value;
    const char* Expected;
  };
  const std::vector<Damage> cases = {
      // A header's number no longer matches its hash slot or the base chain.
      {"MSGS/GENERAL.HDR", HeaderAt(3, 1), 99, "belongs in slot 99"},
      // Two headers with one number.
      {"MSGS/GENERAL.HDR", HeaderAt(4, 1), 3, "has the same number as record 3"},
      // A table-A slot emptied: its header is unreachable.
      {"MSGS/GENERAL.HDR", 140 + 4 * 5, 0, "is not reachable from the number table"},
      // A text chain that loops back on itself.
      {"MSGS/GENERAL.MSG", 256 + 252, 1, "already used by message 1"},
      // BaseHeader count (at 12 + 83) off by one.
      {"MSGS/FORSALE.HDR", 12 + 83, 6, "counts 6 messages but 7 headers are in use"},
      // The base chain's next link of message 1 skips message 2.
      {"MSGS/FIDONET.HDR", HeaderAt(1, 202), 3, "names 2 as previous, not 1"},
      // A member's last personal message disagrees with the chain.
      {"MSGS/GENERAL.MBR", 24 + 53 + 4, 1, "personal chain ends at message"},
      // The free list of a .MSG file points outside the file.
      {"MSGS/TECH.MSG", 8, 9999, "free list points to record 9999"},
      // Member record 1 (at 24, left link at +1) links outside the tree file,
      // then back to itself.
      {"MSGS/GENERAL.MBR", 24 + 1, 9999, "left link of record 1 points to 9999, outside the file"},
      {"MSGS/GENERAL.MBR", 24 + 1, 1, "left link of record 1 reaches record 1 a second time"},
      // The subboard tree's count (TreeHeader at 12, count at +8).
      {"DATA/SUBBOARD.SL2", 20, 5, "tree header counts 5 records but the tree holds 6"},
  };
  for (const Damage& d : cases) {
    const std::string original = ReadFileBytes(dir_.File(d.File));
    PutI32At(d.File, d.Offset, d.Value);
    const ChildOutcome check = Tool({"check", dir_.path()});
    EXPECT_EQ(check.ExitCode, 1) << d.File << " " << d.Offset;
    EXPECT_NE(check.Out.find(d.Expected), std::string::npos) << d.Expected << "\n" << check.Out;
    ASSERT_TRUE(WriteFileBytes(dir_.File(d.File), original));
  }
  EXPECT_EQ(Tool({"check", dir_.path()}).ExitCode, 0);
}

// One line of `list`: number, replied-to number, reply count and the
// depth its subject is indented by.
struct ListedLine {
  int Number;
  std::string Re;
  int Replies;
  size_t Depth;
  bool operator==(const ListedLine&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ListedLine& l) {
  return os << "#" << l.Number << " re " << l.Re << " replies " << l.Replies << " depth "
            << l.Depth;
}

std::vector<ListedLine> ParseList(const std::string& out) {
  std::vector<ListedLine> lines;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // "Subboard ...: N messages"
  std::getline(in, line);  // the column titles
  while (std::getline(in, line)) {
    // Number(6) Date(14) From(25) To(25) Re(6) Replies(7) Subject, two
    // blanks between.
    EXPECT_GE(line.size(), 95u) << line;
    if (line.size() < 95) break;
    const std::string re = line.substr(78, 6);
    const std::string subject = line.substr(95);
    lines.push_back({std::stoi(line.substr(0, 6)), re.substr(re.find_first_not_of(' ')),
                     std::stoi(line.substr(86, 7)), (subject.find_first_not_of(' ')) / 2});
  }
  return lines;
}

// list gives each thread from its root, replies indented under what they
// answer, as the thread fields say; damaged fields show as they are.
TEST_F(BbsToolTest, ListShowsEachThreadIndentedByDepth) {
  // The sample's GENERAL: five threads, replies to replies among them.
  const std::vector<ListedLine> sample = {
      {1, "-", 1, 0},  {2, "1", 1, 1},  {3, "2", 0, 2},  {4, "-", 2, 0},  {5, "4", 0, 1},
      {6, "4", 0, 1},  {7, "-", 1, 0},  {8, "7", 1, 1},  {9, "8", 0, 2},  {10, "-", 2, 0},
      {11, "10", 0, 1}, {12, "10", 0, 1}, {13, "-", 1, 0}, {14, "13", 0, 1},
  };
  auto changed = [&](std::vector<ListedLine> lines, const std::function<void(std::vector<ListedLine>&)>& f) {
    f(lines);
    return lines;
  };
  const struct {
    const char* What;
    size_t Offset;  // in GENERAL.HDR; 0: nothing patched
    int32_t Value;
    std::vector<ListedLine> Expected;
  } cases[] = {
      {"the sample as made", 0, 0, sample},
      // Message 9 answers a DateKey the base does not hold: "?", no depth.
      {"a reply whose original is gone", HeaderAt(9, 222), 12345,
       changed(sample, [](auto& l) { l[8] = {9, "?", 0, 0}; })},
      // Message 5's thread link ends the walk early: 6 comes at the end.
      {"a thread link cut short", HeaderAt(5, 210), 0, changed(sample, [](auto& l) {
         const ListedLine six = l[5];
         l.erase(l.begin() + 5);
         l.push_back(six);
       })},
      // The counter is shown as stored, not counted again.
      {"a reply count off by one", HeaderAt(10, 131), 3,
       changed(sample, [](auto& l) { l[9].Replies = 3; })},
  };
  for (const auto& c : cases) {
    const std::string original = ReadFileBytes(dir_.File("MSGS/GENERAL.HDR"));
    if (c.Offset != 0) PutI32At("MSGS/GENERAL.HDR", c.Offset, c.Value);
    const ChildOutcome list = Tool({"list", dir_.path(), "general"});
    EXPECT_EQ(list.ExitCode, 0) << c.What << list.Err;
    EXPECT_EQ(list.Out.rfind("Subboard GENERAL: 14 messages, in thread order\n", 0), 0u)
        << list.Out;
    EXPECT_EQ(ParseList(list.Out), c.Expected) << c.What << "\n" << list.Out;
    ASSERT_TRUE(WriteFileBytes(dir_.File("MSGS/GENERAL.HDR"), original));
  }

  // A whole line: date, names in UTF-8 padded by characters, the subject.
  ASSERT_EQ(Tool({"post", dir_.path(), "TECH", "--from", "Ren\u00E9 Fox", "--subject",
                  "Caf\u00E9 \u2500 menu"},
                 "x\n")
                .ExitCode,
            0);
  const ChildOutcome tech = Tool({"list", dir_.path(), "TECH"});
  EXPECT_NE(tech.Out.find("\n    13  12-22-26 14:30  Ren\u00E9 Fox" + std::string(17, ' ') +
                          "  All" + std::string(22, ' ') + "       -        0  Caf\u00E9 \u2500 "
                          "menu\n"),
            std::string::npos)
      << tech.Out;
  // dump names the answered message beside the DateKey.
  const ChildOutcome dump = Tool({"dump", dir_.path(), "GENERAL"});
  const size_t three = dump.Out.find("\nMessage 3\n");
  ASSERT_NE(three, std::string::npos);
  EXPECT_NE(dump.Out.find(" (message 2)\n", three), std::string::npos) << dump.Out.substr(three, 900);
  EXPECT_LT(dump.Out.find("  replyTo: ", three), dump.Out.find(" (message 2)\n", three));
  EXPECT_NE(Tool({"dump", dir_.path(), "GENERAL", "--json"}).Out.find(",\"replyToNumber\":2,"),
            std::string::npos);
  EXPECT_EQ(Tool({"list", dir_.path()}).ExitCode, 2);
  EXPECT_EQ(Tool({"list", dir_.path(), "NOSUCH"}).ExitCode, 1);
}

// Check and repair share one walk of a member tree: what check calls
// unsound, repair relinks, and check then finds nothing.
TEST_F(BbsToolTest, RepairMendsTheTreesCheckCallsUnsound) {
  const struct {
    size_t Offset;  // member record 1 at 24; left link +1, right link +5
    int32_t Value;
  } cases[] = {{24 + 1, 9999}, {24 + 1, 1}, {24 + 5, -3}};
  for (const auto& c : cases) {
    const std::string original = ReadFileBytes(dir_.File("MSGS/GENERAL.MBR"));
    PutI32At("MSGS/GENERAL.MBR", c.Offset, c.Value);
    EXPECT_EQ(Tool({"check", dir_.path(), "GENERAL"}).ExitCode, 1) << c.Offset << " " << c.Value;
    const ChildOutcome repair = Tool({"check", dir_.path(), "GENERAL", "--repair"});
    EXPECT_EQ(repair.ExitCode, 0) << repair.Out << repair.Err;
    const ChildOutcome after = Tool({"check", dir_.path(), "GENERAL"});
    EXPECT_EQ(after.ExitCode, 0) << after.Out;
    ASSERT_TRUE(WriteFileBytes(dir_.File("MSGS/GENERAL.MBR"), original));
  }
}

TEST_F(BbsToolTest, GarbageBasesAreReportedNotFollowed) {
  // Everything after the file headers of one base replaced by random bytes
  // (small values, so most links land inside the files).
  std::mt19937 rng(77);
  for (const char* f : {"MSGS/GENERAL.HDR", "MSGS/GENERAL.MSG", "MSGS/GENERAL.MBR"}) {
    std::string bytes = ReadFileBytes(dir_.File(f));
    for (size_t i = 12; i < bytes.size(); ++i) bytes[i] = static_cast<char>(rng() % 40);
    ASSERT_TRUE(WriteFileBytes(dir_.File(f), bytes));
  }
  const ChildOutcome check = Tool({"check", dir_.path(), "GENERAL"});
  EXPECT_TRUE(check.Exited) << check.Err;
  EXPECT_EQ(check.ExitCode, 1) << check.Err;
  EXPECT_NE(check.Out.find("MSGS\\GENERAL.HDR: "), std::string::npos);
  const ChildOutcome dump = Tool({"dump", dir_.path(), "GENERAL", "--json"});
  EXPECT_TRUE(dump.Exited && dump.ExitCode == 0) << dump.Err;
  // The other bases are untouched.
  EXPECT_EQ(Tool({"check", dir_.path(), "TECH", "FIDONET"}).ExitCode, 0);
}

// dump and post name what they could not open, on standard error, and
// write nothing.
TEST_F(BbsToolTest, DumpAndPostSayWhatTheyCouldNotOpen) {
  const std::string missing = dir_.File("NOWHERE");
  const struct {
    std::vector<std::string> Args;
    std::string ErrStart;
  } cases[] = {
      {{"dump", dir_.path(), "NOPE"}, "owlgate-bbs dump: no subboard named NOPE\n"},
      {{"post", dir_.path(), "NOPE", "--from", "Lee Park"},
       "owlgate-bbs post: no subboard named NOPE\n"},
      {{"dump", missing, "GENERAL"}, "owlgate-bbs dump: cannot enter " + missing + ": "},
      {{"post", missing, "GENERAL", "--from", "Lee Park"},
       "owlgate-bbs post: cannot enter " + missing + ": "},
  };
  const std::string before = ReadFileBytes(dir_.File("MSGS/GENERAL.HDR"));
  for (const auto& c : cases) {
    const ChildOutcome o = Tool(c.Args, "Text");
    EXPECT_EQ(o.ExitCode, 1) << c.Args[0] << " " << c.Args[1];
    EXPECT_EQ(o.Err.rfind(c.ErrStart, 0), 0u) << o.Err;
    EXPECT_EQ(o.Out, "");
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("MSGS/GENERAL.HDR")), before);
}

TEST_F(BbsToolTest, CheckOfNamedSubboardsAndUsage) {
  const ChildOutcome named = Tool({"check", dir_.path(), "GENERAL", "TECH"});
  EXPECT_EQ(named.ExitCode, 0) << named.Err;
  EXPECT_EQ(named.Out, "No violations in 2 message base(s)\n");
  const ChildOutcome unknown = Tool({"check", dir_.path(), "NOPE"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_NE(unknown.Out.find("no subboard named NOPE\n1 violation(s) found\n"), std::string::npos)
      << unknown.Out;
  EXPECT_EQ(unknown.Err, "");
  EXPECT_EQ(Tool({"frobnicate"}).ExitCode, 2);
  const ChildOutcome help = Tool({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("init DIR"), std::string::npos);
  // A second init must not overwrite the BBS.
  EXPECT_EQ(Tool({"init", dir_.path()}).ExitCode, 1);
}

TEST(BbsToolInitTest, MessagesOptionFillsEveryBase) {
  TempDir dir;
  ASSERT_EQ(Tool({"init", dir.path(), "--nodes", "3", "--messages", "40"}).ExitCode, 0);
  for (const char* name : {"GENERAL", "TECH", "FIDONET", "SYSOP", "ANNOUNCE", "FORSALE"}) {
    const ChildOutcome d = Tool({"dump", dir.path(), name});
    EXPECT_NE(d.Out.find("  count: 40\n"), std::string::npos) << name;
  }
  EXPECT_EQ(Tool({"check", dir.path()}).ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("DATA/NODES.SL2")).size(), 4u * 128);
}

TEST(BbsToolInitTest, SubboardsOptionAddsOfferedAreas) {
  TempDir dir;
  ASSERT_EQ(Tool({"init", dir.path(), "--subboards", "8", "--messages", "5"}).ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("OWLGATE.SUB")),
            "GENERAL\r\nTECH\r\nFIDONET\r\nSYSOP\r\nANNOUNCE\r\nFORSALE\r\nAREA07\r\nAREA08\r\n");
  EXPECT_NE(Tool({"dump", dir.path(), "AREA08"}).Out.find("  count: 5\n"), std::string::npos);
  EXPECT_EQ(Tool({"check", dir.path()}).ExitCode, 0);
  for (const char* bad : {"5", "100", "x"}) {
    TempDir other;
    EXPECT_EQ(Tool({"init", other.path(), "--subboards", bad}).ExitCode, 2) << bad;
  }
}

}  // namespace
}  // namespace owlgate::testing
