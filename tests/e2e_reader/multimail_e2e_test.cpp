// The real door and the real MultiMail reader (mm, driven on a tmux
// terminal): a QWK packet the door builds is read in mm, answered, and mm's
// area list changed; the reply packet mm makes is uploaded to the door.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/test_util.h"
#include "support/tmux_screen.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCaller = "Robin Hale";
constexpr const char* kPackedAt = "OWLGATE_NOW=2026-12-21T10:00:00";
// 40 characters: the whole subject field of the base.
constexpr const char* kLongSubject = "A forty character subject, kept complete";

// `field: value` of message `number` in a dump of a subboard.
std::string DumpField(const std::string& dump, int number, const std::string& field) {
  const size_t at = dump.find("Message " + std::to_string(number) + "\n");
  if (at == std::string::npos) return "(no message)";
  const size_t f = dump.find("  " + field + ": ", at);
  if (f == std::string::npos) return "(no field)";
  const size_t start = f + field.size() + 4;
  return dump.substr(start, dump.find('\n', start) - start);
}

class MultiMailE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PathExists("/usr/bin/mm")) << "multimail is installed by scripts/setup.sh";
    ASSERT_TRUE(PathExists("/usr/bin/tmux")) << "tmux is installed by scripts/setup.sh";
    ASSERT_TRUE(MakeSampleBbs(bbs_.path()));
    UserSettings s;
    s.CallerName = kCaller;
    s.PacketType = kPacketQwk;
    ASSERT_TRUE(WriteSampleCallerSettings(bbs_.path(), s));
  }

  // Posts a message with the base's longest subject, dated 12-19-26 08:07.
  void PostLongSubject() {
    ChildOptions c;
    c.Argv = {OWLGATE_BBS_BIN, "post",     bbs_.path(), "GENERAL",
              "--from",        "Lee Park", "--subject", kLongSubject};
    c.EnvAdd = {"OWLGATE_NOW=2026-12-19T08:07:00"};
    c.StdinBytes = "Is the whole subject there?\n";
    const ChildOutcome o = RunChild(c);
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
    ASSERT_NE(o.Out.find("Saved message 15 in GENERAL"), std::string::npos) << o.Out;
  }

  DoorRunResult RunLocal(const std::string& keys) {
    DoorRunOptions o;
    o.BbsDir = bbs_.path();
    o.Keys = keys;
    o.Env = {kPackedAt};
    return RunDoor(o);
  }

  // mm's home: the configuration mm writes on its first run, with an
  // editor that writes the reply text, no taglines and no mouse.
  void SetUpReader() {
    ChildOptions c;
    c.Argv = {"/usr/bin/mm", "-h"};
    c.EnvAdd = {"HOME=" + home_.path(), "TERM=xterm"};
    c.StdinBytes = "n\n";
    RunChild(c);
    const std::string rc_path = home_.File(".mmailrc");
    std::istringstream rc(ReadFileBytes(rc_path));
    ASSERT_FALSE(rc.str().empty()) << "mm wrote no .mmailrc";
    const std::string editor = home_.File("editor.sh");
    // mm takes a text whose file time did not change as no text at all.
    ASSERT_TRUE(WriteFileBytes(editor,
                               "#!/bin/sh\nsleep 1.1\n"
                               "printf 'Thanks, this answers it.\\n' > \"$1\"\n"));
    fs::permissions(editor, fs::perms::owner_all);
    std::string out, line;
    while (std::getline(rc, line)) {
      if (line.rfind("editor:", 0) == 0) line = "editor: " + editor;
      if (line.rfind("UseTaglines:", 0) == 0) line = "UseTaglines: No";
      if (line.rfind("Mouse:", 0) == 0) line = "Mouse: No";
      if (line.rfind("UserName:", 0) == 0) line = std::string("UserName: ") + kCaller;
      out += line + "\n";
    }
    ASSERT_TRUE(WriteFileBytes(rc_path, out));
  }

  // Builds the caller's QWK packet with the real door; its path.
  std::string Download() {
    DoorRunResult down = RunLocal("D\r\rYQ");
    EXPECT_TRUE(down.ExitedWith(0)) << down.err();
    const std::string packet = OnlyFileIn(bbs_.File("DOWNLOAD"));
    EXPECT_FALSE(packet.empty()) << down.out();
    return packet;
  }

  std::string ReaderPacket(const std::string& packet) {
    return home_.File("mmail/down/" + fs::path(packet).filename().string());
  }
  std::string ReplyPacket() { return home_.File("mmail/up/owldemo.rep"); }

  // In mm's area list: drop TECH and add FORSALE, then make the reply
  // packet and wait until `holds` (a file name) is in it.
  static void DropTechAddForSale(TmuxScreen& mm, const std::string& rep, const std::string& holds) {
    // L steps the list to its next view (Subscribed, Active, All Areas; which
    // of them a packet gets depends on its areas). Each key waits
    // until the screen shows its step: a key sent while mm still draws the
    // last one would step on past All Areas.
    auto view = [](const std::string& screen) -> std::string {
      for (const char* title : {"Subscribed Areas", "Active Areas", "All Areas"})
        if (screen.find(title) != std::string::npos) return title;
      return "";
    };
    std::string s = mm.Screen();
    for (int i = 0; i < 3 && view(s) != "All Areas"; ++i) {
      const std::string before = view(s);
      mm.Keys({"L"});
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (view(s = mm.Screen()) == before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(view(s), "All Areas") << s;
    ASSERT_NE(s.find("6  FORSALE"), std::string::npos) << s;
    // REPLY, PERS, GENERAL, TECH, FIDONET, ANNOUNCE, FORSALE.
    for (int i = 0; i < 10; ++i) mm.Keys({"Up"});
    mm.Keys({"Down", "Down", "Down", "U"});
    mm.Keys({"Down", "Down", "Down", "Down", "S"});
    s = mm.WaitFor("+     6  FORSALE");
    EXPECT_NE(s.find("-     2  TECH"), std::string::npos) << s;
    mm.Keys({"!"});
    bool made = false;
    bool answered = false;
    for (int i = 0; i < 200 && !made; ++i) {
      // A packet mm saved with a letter already is overwritten on request.
      if (!answered &&
          mm.Screen().find("overwrite the existing reply packet") != std::string::npos) {
        mm.Keys({"y"});
        answered = true;
      }
      ChildOptions list;
      list.Argv = {"/usr/bin/unzip", "-l", rep};
      made = RunChild(list).Out.find(holds) != std::string::npos;
      if (!made) mm.WaitFor("never there", 50);
    }
    ASSERT_TRUE(made) << mm.Screen();
  }

  // Unpacks a packet into `into`, names lower-cased unless `as_stored`.
  static void Unpack(const std::string& rep, const TempDir& into, bool as_stored = false) {
    ChildOptions c;
    c.Argv = {"/usr/bin/unzip",         "-qq", "-o", "-j",
              as_stored ? "-q" : "-LL", rep,   "-d", into.path()};
    const ChildOutcome o = RunChild(c);
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
  }

  TempDir bbs_;
  TempDir home_;
};

TEST_F(MultiMailE2eTest, ReadAnswerAndChangeAreasInTheRealReader) {
  PostLongSubject();
  const std::string packet = Download();
  ASSERT_FALSE(packet.empty());
  SetUpReader();
  ASSERT_FALSE(HasFatalFailure());
  const std::string in_reader = ReaderPacket(packet);
  fs::copy_file(packet, in_reader);

  {
    TmuxScreen mm("exec env HOME=" + home_.path() + " TERM=xterm /usr/bin/mm " + in_reader);
    ASSERT_TRUE(mm.started());
    ASSERT_NE(mm.WaitFor("ANSI View: WELCOME").find("ANSI View"), std::string::npos) << mm.Screen();
    mm.Keys({"q"});
    std::string s = mm.WaitFor("View bulletins");
    // The extended format announced by TOREADER.EXT, the door by DOOR.ID.
    EXPECT_NE(s.find("Type: QWKE"), std::string::npos) << s;
    EXPECT_NE(s.find("Door: Owlgate 1.00"), std::string::npos) << s;
    mm.Keys({"n"});
    mm.WaitFor("Subscribed Areas");

    // GENERAL (REPLY, PERS, then the areas), letters sorted by subject: the
    // long one first, listed under the header's 25 characters.
    for (int i = 0; i < 10; ++i) mm.Keys({"Up"});
    mm.Keys({"Down", "Down", "Enter"});
    s = mm.WaitFor("in GENERAL");
    // (posted without --to: addressed to All)
    EXPECT_NE(s.find("15  LEE PARK              ALL                  A FORTY CHARACTER SUBJECT "),
              std::string::npos)
        << s;
    mm.Keys({"Enter"});
    s = mm.WaitFor("Subj: ");
    // The message's own date, not the packing clock's 12-21-26 10:00; the
    // subject whole.
    EXPECT_NE(s.find("Msg#: 15 "), std::string::npos) << s;
    EXPECT_NE(s.find("Date: 12-19-26 08:07"), std::string::npos) << s;
    EXPECT_NE(s.find(std::string("Subj: ") + kLongSubject), std::string::npos) << s;
    EXPECT_NE(s.find("Is the whole subject there?"), std::string::npos) << s;

    // Answer it: area, subject, then the editor.
    mm.Keys({"R"});
    mm.WaitFor("Reply goes to area");
    mm.Keys({"Enter"});
    mm.WaitFor("Subj: Re:");
    mm.Keys({"Enter"});
    // mm saves the reply packet as soon as the letter is written.
    for (int i = 0; i < 200 && !PathExists(ReplyPacket()); ++i) {
      s = mm.WaitFor("Cancel this letter?", 50);
      // A public-only area: mm never asks whether the reply is private.
      ASSERT_EQ(s.find("rivate"), std::string::npos) << s;
      if (s.find("Cancel this letter?") != std::string::npos) mm.Keys({"n"});
    }
    ASSERT_TRUE(PathExists(ReplyPacket())) << mm.Screen();
    ASSERT_EQ(mm.seen().find("rivate"), std::string::npos);

    // Area list: drop TECH, add FORSALE.
    mm.Keys({"q"});
    mm.WaitFor("by subject");
    mm.Keys({"q"});
    mm.WaitFor("Subscribed Areas");
    DropTechAddForSale(mm, ReplyPacket(), "TODOOR.EXT");
    ASSERT_FALSE(HasFatalFailure());
    mm.Keys({"C-x"});
  }

  // What mm sends: the reply answers message 15 (" 15" in its reference)
  // and TODOOR.EXT asks to leave TECH and join FORSALE.
  TempDir unpacked;
  const std::string rep = ReplyPacket();
  Unpack(rep, unpacked);
  ASSERT_FALSE(HasFatalFailure());
  const std::string msg = ReadFileBytes(unpacked.File("owldemo.msg"));
  ASSERT_GE(msg.size(), 3 * 128u);
  EXPECT_EQ(msg.substr(128 + 108, 8), " 15     ");
  EXPECT_EQ(ReadFileBytes(unpacked.File("todoor.ext")), "AREA 2 D\r\nAREA 6 a\r\n");

  const std::string before_general = DumpSampleSubboard(bbs_.path(), "GENERAL");
  const std::string before_tech = DumpSampleSubboard(bbs_.path(), "TECH");
  const std::string before_forsale = DumpSampleSubboard(bbs_.path(), "FORSALE");
  ASSERT_GE(SampleLastRead(bbs_.path(), "TECH", kCaller), 0);
  ASSERT_EQ(SampleLastRead(bbs_.path(), "FORSALE", kCaller), -1);
  fs::copy_file(rep, bbs_.File("UPLOAD/OWLDEMO.REP"));
  DoorRunResult up = RunLocal("U Q");
  ASSERT_TRUE(up.ExitedWith(0)) << up.err();
  EXPECT_NE(up.out().find("TECH... unjoining"), std::string::npos) << up.out();
  EXPECT_NE(up.out().find("FORSALE... joining"), std::string::npos) << up.out();
  EXPECT_NE(up.out().find("Subboards joined: 1, left: 1"), std::string::npos) << up.out();

  // Memberships changed; the reply posted in GENERAL; nothing else posted.
  EXPECT_EQ(SampleLastRead(bbs_.path(), "TECH", kCaller), -1);
  EXPECT_GE(SampleLastRead(bbs_.path(), "FORSALE", kCaller), 0);
  const std::string general = DumpSampleSubboard(bbs_.path(), "GENERAL");
  EXPECT_EQ(DumpField(before_general, 15, "subject"), kLongSubject);
  // Names in the BBS's case; the reply answers message 15 in the base.
  EXPECT_EQ(DumpField(general, 16, "from"), kCaller);
  EXPECT_EQ(DumpField(general, 16, "to"), "Lee Park");
  EXPECT_EQ(DumpField(general, 16, "replyTo"), DumpField(general, 15, "dateKey") + " (message 15)");
  EXPECT_EQ(DumpField(general, 16, "subject"), (std::string("Re: ") + kLongSubject).substr(0, 40));
  EXPECT_NE(general.find("Thanks, this answers it."), std::string::npos) << general;
  // mm sent the long subject as a header line of the text: taken off.
  EXPECT_EQ(general.find("Subject: Re:"), std::string::npos) << general;
  EXPECT_EQ(DumpField(general, 17, "number"), "(no message)");
  EXPECT_EQ(DumpSampleSubboard(bbs_.path(), "TECH"), before_tech);
  EXPECT_EQ(DumpSampleSubboard(bbs_.path(), "FORSALE"), before_forsale);
}

// Without TOREADER.EXT mm takes the packet as plain QWK and changes areas
// through the control replies DOOR.ID announces: one reply To OWLGATE per
// change, which the door applies and never posts.
TEST_F(MultiMailE2eTest, PlainQwkAreaChangesTravelAsControlReplies) {
  const std::string packet = Download();
  ASSERT_FALSE(packet.empty());
  SetUpReader();
  ASSERT_FALSE(HasFatalFailure());
  TempDir files;
  Unpack(packet, files, /*as_stored=*/true);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(std::remove(files.File("TOREADER.EXT").c_str()), 0);
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(files.path())) kept.push_back(e.path().string());
  ASSERT_TRUE(ZipFiles(ReaderPacket(packet), kept));

  {
    TmuxScreen mm("exec env HOME=" + home_.path() + " TERM=xterm /usr/bin/mm " +
                  ReaderPacket(packet));
    ASSERT_TRUE(mm.started());
    mm.WaitFor("ANSI View: WELCOME");
    mm.Keys({"q"});
    std::string s = mm.WaitFor("View bulletins");
    EXPECT_NE(s.find("Type: QWK "), std::string::npos) << s;
    mm.Keys({"n"});
    mm.WaitFor("Areas");
    DropTechAddForSale(mm, ReplyPacket(), "OWLDEMO.MSG");
    ASSERT_FALSE(HasFatalFailure());
    mm.Keys({"C-x"});
  }

  TempDir unpacked;
  Unpack(ReplyPacket(), unpacked);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(PathExists(unpacked.File("todoor.ext")));
  const std::string msg = ReadFileBytes(unpacked.File("owldemo.msg"));
  ASSERT_EQ(msg.size(), 5 * 128u);  // packet header, then two replies of two blocks
  EXPECT_EQ(msg.substr(128 + 21, 7), "OWLGATE");
  EXPECT_EQ(msg.substr(128 + 71, 4), "DROP");
  EXPECT_EQ(msg[128 + 123], 2);
  EXPECT_EQ(msg.substr(384 + 21, 7), "OWLGATE");
  EXPECT_EQ(msg.substr(384 + 71, 3), "ADD");
  EXPECT_EQ(msg[384 + 123], 6);

  std::map<std::string, std::string> before;
  for (const char* b : {"GENERAL", "TECH", "FORSALE"})
    before[b] = DumpSampleSubboard(bbs_.path(), b);
  fs::copy_file(ReplyPacket(), bbs_.File("UPLOAD/OWLDEMO.REP"));
  DoorRunResult up = RunLocal("U Q");
  ASSERT_TRUE(up.ExitedWith(0)) << up.err();
  EXPECT_NE(up.out().find("Subboards joined: 1, left: 1"), std::string::npos) << up.out();
  EXPECT_NE(up.out().find("No replies posted."), std::string::npos) << up.out();
  EXPECT_EQ(SampleLastRead(bbs_.path(), "TECH", kCaller), -1);
  EXPECT_GE(SampleLastRead(bbs_.path(), "FORSALE", kCaller), 0);
  for (const auto& [b, dump] : before) EXPECT_EQ(DumpSampleSubboard(bbs_.path(), b), dump) << b;
}

// A message whose names and subject the header's 25 upper-cased characters
// cannot show: mm shows them as the base holds them (in the letter and, once
// read, in the letter list), and its reply posts "Re: " + that subject.
struct TrueTextCase {
  const char* From;
  const char* To;
  const char* Subject;  // UTF-8, as posted
  // What mm's screen shows of the subject: mm 0.52 on this terminal (the C
  // locale) draws no letter above 7Fh, so the text up to the first one.
  const char* Shown;
  int Position;  // the letter's row in GENERAL's list, by subject
  const char* Reply;    // the posted reply's subject, as dump --raw shows it
};

class MultiMailTrueTextTest : public MultiMailE2eTest,
                              public ::testing::WithParamInterface<TrueTextCase> {};

TEST_P(MultiMailTrueTextTest, ShowsNamesAndSubjectAsStoredAndAnswersWithThem) {
  const TrueTextCase& c = GetParam();
  {
    ChildOptions post;
    post.Argv = {OWLGATE_BBS_BIN, "post", bbs_.path(), "GENERAL", "--from", c.From,
                 "--to",          c.To,   "--subject", c.Subject};
    post.EnvAdd = {"OWLGATE_NOW=2026-12-19T08:07:00"};
    post.StdinBytes = "Does the reader show it as written?\n";
    const ChildOutcome o = RunChild(post);
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
    ASSERT_NE(o.Out.find("Saved message 15 in GENERAL"), std::string::npos) << o.Out;
  }
  const std::string packet = Download();
  ASSERT_FALSE(packet.empty());
  SetUpReader();
  ASSERT_FALSE(HasFatalFailure());
  const std::string in_reader = ReaderPacket(packet);
  fs::copy_file(packet, in_reader);
  const std::string from_line = std::string("From: ") + c.From;
  const std::string to_line = std::string("To: ") + c.To;
  const std::string subject_line = std::string("Subj: ") + c.Shown;
  {
    TmuxScreen mm("exec env HOME=" + home_.path() + " TERM=xterm /usr/bin/mm " + in_reader);
    ASSERT_TRUE(mm.started());
    mm.WaitFor("ANSI View: WELCOME");
    mm.Keys({"q"});
    mm.WaitFor("View bulletins");
    mm.Keys({"n"});
    mm.WaitFor("Subscribed Areas");
    for (int i = 0; i < 10; ++i) mm.Keys({"Up"});
    mm.Keys({"Down", "Down", "Enter"});
    mm.WaitFor("in GENERAL");
    for (int i = 0; i < c.Position; ++i) mm.Keys({"Down"});
    mm.Keys({"Enter"});
    std::string s = mm.WaitFor("Msg#: 15 ");
    ASSERT_NE(s.find("Msg#: 15 "), std::string::npos) << s;
    EXPECT_NE(s.find(from_line), std::string::npos) << s;
    EXPECT_NE(s.find(to_line), std::string::npos) << s;
    EXPECT_NE(s.find(subject_line), std::string::npos) << s;
    // The header lines are taken as the letter's, not shown as its text.
    EXPECT_EQ(s.find("Subject: "), std::string::npos) << s;
    EXPECT_NE(s.find("Does the reader show it as written?"), std::string::npos) << s;

    mm.Keys({"R"});
    mm.WaitFor("Reply goes to area");
    mm.Keys({"Enter"});
    s = mm.WaitFor(std::string("Subj: Re: ") + c.Shown);
    EXPECT_NE(s.find(std::string("Subj: Re: ") + c.Shown), std::string::npos) << s;
    mm.Keys({"Enter"});
    for (int i = 0; i < 200 && !PathExists(ReplyPacket()); ++i) {
      s = mm.WaitFor("Cancel this letter?", 50);
      if (s.find("Cancel this letter?") != std::string::npos) mm.Keys({"n"});
    }
    ASSERT_TRUE(PathExists(ReplyPacket())) << mm.Screen();
    // Back in the list, the letter read shows its names and subject whole.
    mm.Keys({"q"});
    s = mm.WaitFor("by subject");
    const size_t row = s.find("    15  ");
    ASSERT_NE(row, std::string::npos) << s;
    const std::string listed = s.substr(row, s.find('\n', row) - row);
    EXPECT_NE(listed.find(c.From), std::string::npos) << listed;
    EXPECT_NE(listed.find(c.To), std::string::npos) << listed;
    EXPECT_NE(listed.find(c.Shown), std::string::npos) << listed;
    mm.Keys({"C-x"});
  }

  fs::copy_file(ReplyPacket(), bbs_.File("UPLOAD/OWLDEMO.REP"));
  DoorRunResult up = RunLocal("U Q");
  ASSERT_TRUE(up.ExitedWith(0)) << up.err();
  const std::string general = DumpSampleSubboard(bbs_.path(), "GENERAL");
  EXPECT_EQ(DumpField(general, 16, "subject"), c.Reply);
  EXPECT_EQ(DumpField(general, 16, "from"), kCaller);
  EXPECT_EQ(DumpField(general, 16, "to"), c.From);
  EXPECT_EQ(DumpField(general, 16, "replyTo"), DumpField(general, 15, "dateKey") + " (message 15)");
  // No header line of mm's reply stays in its text.
  EXPECT_EQ(general.find("Subject: Re:"), std::string::npos) << general;
}

// GENERAL's unread letters, sorted by the header's subjects (a "Re: " aside):
// NEW NODE ONLINE 13, 14, OFFLINE READERS 9, then the posted one among them.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiMailTrueTextTest,
    ::testing::Values(
        // Accented letters (code page 437 in the base) and lower case.
        TrueTextCase{"Lee Park", "Robin Hale", "QWK question - caf\u00E9 \u00FC",
                     "QWK question - caf", 3,
                     "Re: QWK question - caf\x82 \x81"},
        // 25 characters: the reply's subject no longer fits the header.
        TrueTextCase{"Alex Moreno", "All", "Mixed Case, 25 characters",
                     "Mixed Case, 25 characters", 0,
                     "Re: Mixed Case, 25 characters"}));

}  // namespace
}  // namespace owlgate::testing
