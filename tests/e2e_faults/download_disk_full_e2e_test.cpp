// A download on a real full disk: the sample BBS's work directory is a
// small tmpfs, and a filler file leaves less and less room on it, one page
// at a time, from more than the packet needs down to none. Every run ends
// at the main menu with exit code 0; a packet either is made whole or the
// caller reads why it was not, the node's work area is empty, one log line
// and one operator line name the file, its host path and "disk full", and
// nothing moved. Over the sweep the full disk meets the packet files, the
// reader files and the archiver each at least once.
#include <gtest/gtest.h>

#include <map>
#include <set>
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

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";  // a Monday
constexpr int64_t kPage = 4096;

std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t nl = text.find_last_of('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What a failed run named: the file after "writing ", up to " (".
std::string FaultedFile(const std::string& operator_line) {
  const std::string head = "owlgate: packet not made: disk full writing ";
  const size_t at = operator_line.find(head);
  if (at == std::string::npos) return "";
  const size_t from = at + head.size();
  return operator_line.substr(from, operator_line.find(" (", from) - from);
}

class DownloadDiskFullTest : public ::testing::TestWithParam<uint8_t> {};

TEST_P(DownloadDiskFullTest, EveryRoomLeftEndsInAWholePacketOrAToldCallerAndNothingMoved) {
  const bool qwk = GetParam() == kPacketQwk;
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  ScopedTmpfs disk(bbs.File("WORK"), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  UserSettings s;
  s.CallerName = kSampleCaller;
  s.PacketType = GetParam();
  ASSERT_TRUE(WriteSampleCallerSettings(bbs.path(), s));
  const std::string node = bbs.File("WORK/NODE1");
  const std::map<std::string, int32_t> pointers = SampleLastReads(bbs.path(), kSampleCaller);
  const std::string settings = ReadFileBytes(bbs.File("OWLGATE.USR"));

  DoorRunOptions o;
  o.BbsDir = bbs.path();
  o.Env = {kNow};
  // ENTER builds; after a failure k is the key it asks for and A is no
  // command at the menu; after a packet, k is no choice and A aborts it
  // (the pointers stay, the packet stays in the work area). Q quits.
  o.Keys = "D\rkAQ";

  // The room a whole packet takes: one run on the empty disk.
  const int64_t empty = disk.FreeBytes();
  DoorRunResult r = RunDoor(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  ASSERT_NE(r.out().find("Your choice:"), std::string::npos) << r.out();
  const int64_t needed = empty - disk.FreeBytes();
  ASSERT_GT(needed, 4 * kPage);
  for (const std::string& f : DirectoryEntries(node))
    ASSERT_EQ(::unlink((node + "/" + f).c_str()), 0);
  ASSERT_EQ(SampleLastReads(bbs.path(), kSampleCaller), pointers);

  std::set<std::string> faulted;
  int made = 0;
  for (int64_t room = needed + kPage; room >= 0; room -= kPage) {
    SCOPED_TRACE("room left: " + std::to_string(room) + " bytes of the " + std::to_string(needed) +
                 " a packet takes");
    ASSERT_TRUE(disk.LeaveFree(room));
    const std::string log_before = ReadFileBytes(bbs.File("OWLGATE.LOG"));
    r = RunDoor(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    // The menu is drawn again after the download, whatever its end.
    EXPECT_EQ(Count(r.out(), "Command:"), 2u) << r.out();
    const bool failed = r.out().find("could not be made") != std::string::npos;
    if (!failed) {
      EXPECT_NE(r.out().find("Your choice:"), std::string::npos) << r.out();
      EXPECT_EQ(r.err().find("packet not made"), std::string::npos) << r.err();
      ++made;
      for (const std::string& f : DirectoryEntries(node))
        ASSERT_EQ(::unlink((node + "/" + f).c_str()), 0);
      continue;
    }
    // The caller's one line, then the key it asked for.
    EXPECT_NE(r.out().find(" Your mail packet could not be made: disk full on the BBS. Press "
                           "any key."),
              std::string::npos)
        << r.out();
    EXPECT_EQ(r.out().find("Your choice:"), std::string::npos);
    EXPECT_EQ(r.err().find("Runtime error"), std::string::npos) << r.err();
    // The work area is empty at once, so the room is back.
    EXPECT_TRUE(DirectoryEntries(node).empty()) << DirectoryEntries(node).front();
    EXPECT_GE(disk.FreeBytes(), room);
    // One operator line and one log line with the same words: the file as
    // the door names it and its host path on the full disk.
    const std::string file = FaultedFile(r.err());
    ASSERT_FALSE(file.empty()) << r.err();
    EXPECT_EQ(Count(r.err(), "owlgate: packet not made: "), 1u) << r.err();
    const std::string host = node + "/" + file.substr(file.find_last_of("/\\") + 1);
    EXPECT_NE(r.err().find(file + " (" + host + ")"), std::string::npos) << r.err();
    const std::string log = ReadFileBytes(bbs.File("OWLGATE.LOG"));
    ASSERT_EQ(log.substr(0, log_before.size()), log_before);
    const std::string added = log.substr(log_before.size());
    EXPECT_EQ(Count(added, "Packet not made"), 1u) << added;
    EXPECT_NE(LastLine(added).find("Node 1: Packet not made: disk full writing " + file + " (" +
                                   host + "); work area emptied."),
              std::string::npos)
        << added;
    // Nothing moved.
    EXPECT_EQ(SampleLastReads(bbs.path(), kSampleCaller), pointers);
    EXPECT_EQ(ReadFileBytes(bbs.File("OWLGATE.USR")), settings);
    faulted.insert(file.substr(file.find_last_of("/\\") + 1));
  }
  ExpectSampleCheckClean(bbs.path());
  EXPECT_GE(made, 1);
  // The full disk was met by each step that writes: a packet file, a
  // reader file, the archiver's packet.
  const auto seen = [&](const std::function<bool(const std::string&)>& is) {
    for (const std::string& f : faulted)
      if (is(f)) return true;
    return false;
  };
  std::string all;
  for (const std::string& f : faulted) all += f + " ";
  EXPECT_TRUE(seen([](const std::string& f) { return f == "WELCOME" || f == "NEWS"; })) << all;
  EXPECT_TRUE(seen([&](const std::string& f) {
    return qwk ? f.size() > 4 && f.substr(f.size() - 4) == ".QWK"
               : f.find(".MO") != std::string::npos;
  })) << all;
  EXPECT_TRUE(seen([&](const std::string& f) {
    return qwk ? f == "MESSAGES.DAT" || f == "CONTROL.DAT" || f == "TOREADER.EXT" ||
                     f == "DOOR.ID" || f.find(".NDX") != std::string::npos
               : f == "OWLDEMO.DAT" || f == "OWLDEMO.FTI" || f == "OWLDEMO.INF" ||
                     f == "OWLDEMO.MIX";
  })) << all;
}

INSTANTIATE_TEST_SUITE_P(BothFormats, DownloadDiskFullTest,
                         ::testing::Values(kPacketBlueWave, kPacketQwk), [](const auto& info) {
                           return std::string(info.param == kPacketQwk ? "Qwk" : "BlueWave");
                         });

}  // namespace
}  // namespace owlgate::testing
