// owlgate-bbs run as a real program on real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bbsdata/base_header.h"
#include "bbsdata/message_base.h"
#include "common/bytes.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

ChildOutcome Tool(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
  ChildOptions c;
  c.argv = {OWLGATE_BBS_BIN};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.stdin_bytes = std::move(input);
  c.env_add = {"OWLGATE_NOW=2026-12-22T14:30:00"};
  c.time_limit_seconds = 120;
  return RunChild(c);
}

class BbsToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ChildOutcome o = Tool({"init", dir_.path()});
    ASSERT_TRUE(o.exited && o.exit_code == 0) << o.err;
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
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // The clean verdict is the tool's answer: standard output, nothing on error.
  EXPECT_EQ(check.out, "No violations in 6 message base(s) and the BBS's tree files\n");
  EXPECT_EQ(check.err, "");

  const ChildOutcome general = Tool({"dump", dir_.path(), "GENERAL"});
  ASSERT_EQ(general.exit_code, 0) << general.err;
  EXPECT_NE(general.out.find("  count: 14\n"), std::string::npos);
  EXPECT_NE(general.out.find("  to: Robin Hale\n"), std::string::npos);
  EXPECT_NE(general.out.find("  subject: Re: "), std::string::npos);
  // A line of exactly 255 characters survives the round trip.
  bool long_line = false;
  size_t pos = 0;
  while ((pos = general.out.find("  | ", pos)) != std::string::npos) {
    const size_t end = general.out.find('\n', pos);
    long_line |= end - pos - 4 == 255;
    pos = end;
  }
  EXPECT_TRUE(long_line);

  const ChildOutcome tech = Tool({"dump", dir_.path(), "tech"});
  EXPECT_NE(tech.out.find("  compress: 1\n"), std::string::npos);
  const ChildOutcome fido = Tool({"dump", dir_.path(), "FIDONET"});
  EXPECT_NE(fido.out.find("  netZone: 1\n"), std::string::npos);
  EXPECT_TRUE(PathExists(dir_.File("CONFIG.OWG")));
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.SUB")).substr(0, 9), "GENERAL\r\n");
}

TEST_F(BbsToolTest, PostSavesOneMessageThatDumpShows) {
  const std::string body = "First line\r\nSecond line with the end\n\nLast";
  const ChildOutcome post = Tool({"post", dir_.path(), "TECH", "--from", "Lee Park", "--to",
                                  "Robin Hale", "--subject", "Tool post"},
                                 body);
  ASSERT_EQ(post.exit_code, 0) << post.err;
  EXPECT_EQ(post.out, "Saved message 13 in TECH\n");
  const ChildOutcome json = Tool({"dump", dir_.path(), "TECH", "--json"});
  ASSERT_EQ(json.exit_code, 0);
  const size_t at = json.out.find("\"number\":13,");
  ASSERT_NE(at, std::string::npos);
  const std::string tail = json.out.substr(at);
  EXPECT_NE(tail.find("\"from\":\"Lee Park\",\"to\":\"Robin Hale\",\"subject\":\"Tool post\","
                      "\"lines\":[\"First line\",\"Second line with the end\",\"\",\"Last\"]"),
            std::string::npos)
      << tail.substr(0, 600);
  EXPECT_NE(tail.find("\"year\":26,\"month\":12,\"day\":22,\"hour\":14,\"minute\":30"),
            std::string::npos);
  EXPECT_EQ(Tool({"check", dir_.path()}).exit_code, 0);
}

// The tools meet a UTF-8 terminal: post stores code page 437, dump shows
// it as UTF-8 again (--raw the stored bytes), and To defaults to All.
TEST_F(BbsToolTest, PostAndDumpSpeakUtf8) {
  const ChildOutcome post =
      Tool({"post", dir_.path(), "TECH", "--from", "Ren\u00E9 Fox", "--subject", "\u00A3 5"},
           "Box \u2500\u2500 \u2588\n");
  ASSERT_EQ(post.exit_code, 0) << post.err;
  const ChildOutcome plain = Tool({"dump", dir_.path(), "TECH"});
  const size_t at = plain.out.find("\nMessage 13\n");
  ASSERT_NE(at, std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("  from: Ren\u00E9 Fox\n  to: All\n  subject: \u00A3 5\n", at),
            std::string::npos)
      << plain.out.substr(at);
  EXPECT_NE(plain.out.find("  | Box \u2500\u2500 \u2588\n", at), std::string::npos);
  const ChildOutcome raw = Tool({"dump", dir_.path(), "TECH", "--raw"});
  EXPECT_NE(raw.out.find("  from: Ren\x82 Fox\n  to: All\n  subject: \x9C 5\n"), std::string::npos);
  EXPECT_NE(raw.out.find("  | Box \xC4\xC4 \xDB\n"), std::string::npos);
  const ChildOutcome json = Tool({"dump", dir_.path(), "TECH", "--json"});
  EXPECT_NE(json.out.find("\"from\":\"Ren\u00E9 Fox\",\"to\":\"All\",\"subject\":\"\u00A3 5\""),
            std::string::npos);

  // A character code page 437 lacks is refused, naming it; nothing is saved.
  const ChildOutcome euro = Tool({"post", dir_.path(), "TECH", "--from", "A"}, "\u20AC 5\n");
  EXPECT_EQ(euro.exit_code, 1);
  EXPECT_NE(euro.err.find("the text holds \"\u20AC\", which code page 437 does not have"),
            std::string::npos)
      << euro.err;
  EXPECT_EQ(Tool({"dump", dir_.path(), "TECH"}).out.find("Message 14"), std::string::npos);
}

// check and dump find CONFIG.SL2 as the door does, and say where they
// looked when they do not; --version answers.
TEST_F(BbsToolTest, FindsTheConfigurationLikeTheDoor) {
  const std::string node = dir_.File("NODE1");
  ASSERT_TRUE(WriteFileBytes(node + "/CONFIG.SL2", ReadFileBytes(dir_.File("CONFIG.SL2"))));
  ASSERT_EQ(std::remove(dir_.File("CONFIG.SL2").c_str()), 0);
  const ChildOutcome lost = Tool({"check", dir_.path()});
  EXPECT_EQ(lost.exit_code, 1);
  EXPECT_NE(lost.err.find("CONFIG.SL2: cannot open the system configuration: not found in " +
                          dir_.path() + ", and SLBBS is not set"),
            std::string::npos)
      << lost.err;
  ChildOptions c;
  c.argv = {OWLGATE_BBS_BIN, "check", dir_.path()};
  c.env_add = {"SLBBS=" + node};
  const ChildOutcome found = RunChild(c);
  EXPECT_EQ(found.exit_code, 0) << found.err << found.out;
  c.argv = {OWLGATE_BBS_BIN, "dump", dir_.path(), "GENERAL"};
  EXPECT_NE(RunChild(c).out.find("  count: 14\n"), std::string::npos);

  for (const char* program : {OWLGATE_BBS_BIN, OWLGATE_CONFIG_BIN, OWLGATE_BIN}) {
    ChildOptions v;
    v.argv = {program, "--version"};
    const ChildOutcome o = RunChild(v);
    EXPECT_EQ(o.exit_code, 0) << program;
    EXPECT_NE(o.out.find(" 1.00\n"), std::string::npos) << program << ": " << o.out;
  }
}

TEST_F(BbsToolTest, PostRefusesWhatItCannotStore) {
  std::string many;
  for (int i = 0; i < 401; ++i) many += "x\n";
  EXPECT_EQ(Tool({"post", dir_.path(), "GENERAL", "--from", "A"}, many).exit_code, 1);
  EXPECT_EQ(Tool({"post", dir_.path(), "NOSUCH", "--from", "A"}, "hi\n").exit_code, 1);
  EXPECT_EQ(Tool({"post", dir_.path(), "GENERAL", "--from", "A"}, "").exit_code, 1);
  EXPECT_EQ(Tool({"post", dir_.path(), "GENERAL"}, "hi\n").exit_code, 2);
  const ChildOutcome check = Tool({"dump", dir_.path(), "GENERAL"});
  EXPECT_NE(check.out.find("  count: 14\n"), std::string::npos);
}

// Record r of a .HDR file starts at 8332 + (r - 1) * 256.
size_t HeaderAt(int32_t r, size_t field) { return 8332 + static_cast<size_t>(r - 1) * 256 + field; }

TEST_F(BbsToolTest, CheckReportsEachKindOfDamage) {
  struct Damage {
    const char* file;
    size_t offset;
    int32_t value;
    const char* expected;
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
    const std::string original = ReadFileBytes(dir_.File(d.file));
    PutI32At(d.file, d.offset, d.value);
    const ChildOutcome check = Tool({"check", dir_.path()});
    EXPECT_EQ(check.exit_code, 1) << d.file << " " << d.offset;
    EXPECT_NE(check.out.find(d.expected), std::string::npos) << d.expected << "\n" << check.out;
    ASSERT_TRUE(WriteFileBytes(dir_.File(d.file), original));
  }
  EXPECT_EQ(Tool({"check", dir_.path()}).exit_code, 0);
}

// Check and repair share one walk of a member tree: what check calls
// unsound, repair relinks, and check then finds nothing.
TEST_F(BbsToolTest, RepairMendsTheTreesCheckCallsUnsound) {
  const struct {
    size_t offset;  // member record 1 at 24; left link +1, right link +5
    int32_t value;
  } cases[] = {{24 + 1, 9999}, {24 + 1, 1}, {24 + 5, -3}};
  for (const auto& c : cases) {
    const std::string original = ReadFileBytes(dir_.File("MSGS/GENERAL.MBR"));
    PutI32At("MSGS/GENERAL.MBR", c.offset, c.value);
    EXPECT_EQ(Tool({"check", dir_.path(), "GENERAL"}).exit_code, 1) << c.offset << " " << c.value;
    const ChildOutcome repair = Tool({"check", dir_.path(), "GENERAL", "--repair"});
    EXPECT_EQ(repair.exit_code, 0) << repair.out << repair.err;
    const ChildOutcome after = Tool({"check", dir_.path(), "GENERAL"});
    EXPECT_EQ(after.exit_code, 0) << after.out;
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
  EXPECT_TRUE(check.exited) << check.err;
  EXPECT_EQ(check.exit_code, 1) << check.err;
  EXPECT_NE(check.out.find("MSGS\\GENERAL.HDR: "), std::string::npos);
  const ChildOutcome dump = Tool({"dump", dir_.path(), "GENERAL", "--json"});
  EXPECT_TRUE(dump.exited && dump.exit_code == 0) << dump.err;
  // The other bases are untouched.
  EXPECT_EQ(Tool({"check", dir_.path(), "TECH", "FIDONET"}).exit_code, 0);
}

// dump and post name what they could not open, on standard error, and
// write nothing.
TEST_F(BbsToolTest, DumpAndPostSayWhatTheyCouldNotOpen) {
  const std::string missing = dir_.File("NOWHERE");
  const struct {
    std::vector<std::string> args;
    std::string err_start;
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
    const ChildOutcome o = Tool(c.args, "Text");
    EXPECT_EQ(o.exit_code, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(o.err.rfind(c.err_start, 0), 0u) << o.err;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("MSGS/GENERAL.HDR")), before);
}

TEST_F(BbsToolTest, CheckOfNamedSubboardsAndUsage) {
  const ChildOutcome named = Tool({"check", dir_.path(), "GENERAL", "TECH"});
  EXPECT_EQ(named.exit_code, 0) << named.err;
  EXPECT_EQ(named.out, "No violations in 2 message base(s)\n");
  const ChildOutcome unknown = Tool({"check", dir_.path(), "NOPE"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.out.find("no subboard named NOPE\n1 violation(s) found\n"), std::string::npos)
      << unknown.out;
  EXPECT_EQ(unknown.err, "");
  EXPECT_EQ(Tool({"frobnicate"}).exit_code, 2);
  const ChildOutcome help = Tool({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("init DIR"), std::string::npos);
  // A second init must not overwrite the BBS.
  EXPECT_EQ(Tool({"init", dir_.path()}).exit_code, 1);
}

TEST(BbsToolInitTest, MessagesOptionFillsEveryBase) {
  TempDir dir;
  ASSERT_EQ(Tool({"init", dir.path(), "--nodes", "3", "--messages", "40"}).exit_code, 0);
  for (const char* name : {"GENERAL", "TECH", "FIDONET", "SYSOP", "ANNOUNCE", "FORSALE"}) {
    const ChildOutcome d = Tool({"dump", dir.path(), name});
    EXPECT_NE(d.out.find("  count: 40\n"), std::string::npos) << name;
  }
  EXPECT_EQ(Tool({"check", dir.path()}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("DATA/NODES.SL2")).size(), 4u * 128);
}

TEST(BbsToolInitTest, SubboardsOptionAddsOfferedAreas) {
  TempDir dir;
  ASSERT_EQ(Tool({"init", dir.path(), "--subboards", "8", "--messages", "5"}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("OWLGATE.SUB")),
            "GENERAL\r\nTECH\r\nFIDONET\r\nSYSOP\r\nANNOUNCE\r\nFORSALE\r\nAREA07\r\nAREA08\r\n");
  EXPECT_NE(Tool({"dump", dir.path(), "AREA08"}).out.find("  count: 5\n"), std::string::npos);
  EXPECT_EQ(Tool({"check", dir.path()}).exit_code, 0);
  for (const char* bad : {"5", "100", "x"}) {
    TempDir other;
    EXPECT_EQ(Tool({"init", other.path(), "--subboards", bad}).exit_code, 2) << bad;
  }
}

}  // namespace
}  // namespace owlgate::testing
