// A reply import on a real full disk: the sample BBS's message bases live
// on a small tmpfs, and a filler leaves less and less room on it, one page
// at a time, from more than 20 replies need down to none. The caller's
// local reply packet of 20 replies is uploaded each time on the same bases
// as they were. Every run ends at the main menu with exit code 0 and the
// bases check clean with the real owlgate-bbs check; a run that ran out of
// room posted a first part of the replies, each whole, told the caller why
// it stopped, wrote one log line and one operator line naming the base's
// file, its host path and "disk full", and kept the packet in the upload
// directory; uploaded again once there is room, the packet posts exactly
// the replies that were missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "door/user_settings.h"
#include "e2e_faults/disk_full_fixture.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/sample_bbs_home.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";
constexpr int64_t kPage = 4096;
constexpr int kReplies = 20;
const char* const kBoards[] = {"GENERAL", "TECH"};  // conferences 1 and 2

std::string Subject(int i) { return "Full disk " + std::to_string(i); }

// Reply i's lines: a few, some long enough for a second text block.
std::string ReplyText(int i) {
  std::string text;
  for (int l = 0; l <= i % 5; ++l)
    text += "Line " + std::to_string(l) + " of reply " + std::to_string(i) + " " +
            std::string(static_cast<size_t>(5 + (i * 7 + l * 11) % 45), 'z') + "\xE3";
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// How often each of this test's replies is in the two subboards.
std::map<int, int> Posted(const std::string& bbs) {
  std::map<int, int> posted;
  for (const char* board : kBoards) {
    for (const DumpedMessage& m : ParseSubboardDump(DumpSampleSubboard(bbs, board))) {
      const std::string subject = m.Fields.count("subject") ? m.Fields.at("subject") : "";
      if (subject.rfind("Full disk ", 0) != 0) continue;
      const int i = std::stoi(subject.substr(10));
      ++posted[i];
      EXPECT_EQ(kBoards[i % 2], std::string(board)) << subject;
      // Whole: every line of the reply, in order, before the tagline.
      std::string text;
      for (size_t l = 0; l + 1 < m.Lines.size(); ++l) text += m.Lines[l] + "\xE3";
      EXPECT_EQ(text, ReplyText(i)) << subject << " is not whole";
    }
  }
  return posted;
}

TEST(ImportDiskFullE2eTest, EveryRoomLeftPostsAWholeFirstPartAndTheRestLater) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  const std::map<std::string, std::string> bases = FilesIn(bbs.File("MSGS"));
  ScopedTmpfs disk(bbs.File("MSGS"), 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const auto restore = [&] {
    for (const auto& [name, bytes] : bases)
      ASSERT_TRUE(WriteFileBytes(bbs.File("MSGS/" + name), bytes));
  };
  UserSettings s;
  s.CallerName = kSampleCaller;
  s.PacketType = kPacketQwk;
  ASSERT_TRUE(WriteSampleCallerSettings(bbs.path(), s));
  TempDir stage;
  std::string messages = std::string("OWLDEMO") + std::string(121, ' ');
  for (int i = 1; i <= kReplies; ++i)
    messages += QwkReplyBlocks(static_cast<uint16_t>(i % 2 + 1), "ROBIN HALE", "ALL", Subject(i),
                               ReplyText(i));
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"), messages));
  const std::string packet = bbs.File("UPLOAD/OWLDEMO.REP");
  ASSERT_TRUE(ZipFiles(stage.File("OWLDEMO.REP"), {stage.File("OWLDEMO.MSG")}));
  const std::string packet_bytes = ReadFileBytes(stage.File("OWLDEMO.REP"));

  DoorRunOptions o;
  o.BbsDir = bbs.path();
  o.Env = {kNow};
  o.Keys = "U Q";  // upload, the summary's key, quit

  // The room 20 replies take: one upload on the bases as they are.
  restore();
  ASSERT_TRUE(WriteFileBytes(packet, packet_bytes));
  const int64_t empty = disk.FreeBytes();
  DoorRunResult r = RunDoor(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  ASSERT_EQ(Posted(bbs.path()).size(), static_cast<size_t>(kReplies)) << r.out();
  const int64_t needed = empty - disk.FreeBytes();
  ASSERT_GE(needed, 2 * kPage);

  int stopped = 0;
  for (int64_t room = needed + kPage; room >= 0; room -= kPage) {
    SCOPED_TRACE("room left: " + std::to_string(room) + " bytes of the " + std::to_string(needed) +
                 " 20 replies take");
    restore();
    ASSERT_TRUE(WriteFileBytes(packet, packet_bytes));
    ASSERT_TRUE(disk.LeaveFree(room));
    const std::string log_before = ReadFileBytes(bbs.File("OWLGATE.LOG"));
    r = RunDoor(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    EXPECT_EQ(r.err().find("Runtime error"), std::string::npos) << r.err();
    EXPECT_EQ(r.err().find("WRITE Error"), std::string::npos) << r.err();
    EXPECT_EQ(Count(r.out(), "Command:"), 2u);  // the menu again after the upload
    ExpectSampleCheckClean(bbs.path());
    const std::map<int, int> posted = Posted(bbs.path());
    // A first part of the packet, each reply once.
    int first = 0;
    while (posted.count(first + 1) && posted.at(first + 1) == 1) ++first;
    EXPECT_EQ(posted.size(), static_cast<size_t>(first)) << "not a first part of the packet";
    const std::string log = ReadFileBytes(bbs.File("OWLGATE.LOG")).substr(log_before.size());
    if (first == kReplies) {
      EXPECT_EQ(r.out().find("could not be saved"), std::string::npos) << r.out();
      EXPECT_FALSE(PathExists(packet));
      continue;
    }
    ++stopped;
    // The caller's summary: what was posted and why the import stopped.
    EXPECT_NE(r.out().find(first == 0 ? "No replies posted."
                                      : std::to_string(first) +
                                            (first == 1 ? " reply" : " replies") + " posted."),
              std::string::npos)
        << r.out();
    EXPECT_NE(r.out().find("1 skipped: could not be saved"), std::string::npos) << r.out();
    EXPECT_NE(r.out().find("Stopped at a reply that could not be saved: disk full."),
              std::string::npos)
        << r.out();
    // One operator line and one log line: the base's file and host path.
    const std::string board = kBoards[(first + 1) % 2];
    const std::string what = "Reply to " + board + " not saved: disk full writing ";
    EXPECT_EQ(Count(r.err(), "owlgate: " + what), 1u) << r.err();
    EXPECT_NE(r.err().find("(" + bbs.File("MSGS/" + board) + "."), std::string::npos) << r.err();
    EXPECT_EQ(Count(log, what), 1u) << log;
    EXPECT_NE(log.find("; import stopped."), std::string::npos) << log;
    EXPECT_NE(log.find("stopped at a reply that could not be saved (disk full)"), std::string::npos)
        << log;
    // The packet stays where the sysop put it; uploaded again with room, it
    // posts exactly the missing replies.
    EXPECT_EQ(ReadFileBytes(packet), packet_bytes);
    ASSERT_EQ(::unlink(disk.File("FILLER").c_str()), 0);  // the room comes back
    r = RunDoor(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    EXPECT_NE(r.out().find(std::to_string(kReplies - first) +
                           (kReplies - first == 1 ? " reply" : " replies") + " posted."),
              std::string::npos)
        << r.out();
    const std::map<int, int> all = Posted(bbs.path());
    EXPECT_EQ(all.size(), static_cast<size_t>(kReplies));
    for (const auto& [i, n] : all) EXPECT_EQ(n, 1) << Subject(i) << " posted " << n << " times";
    EXPECT_FALSE(PathExists(packet));
    ExpectSampleCheckClean(bbs.path());
  }
  EXPECT_GE(stopped, 2);
}

}  // namespace
}  // namespace owlgate::testing
