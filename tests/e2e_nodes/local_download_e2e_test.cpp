// Local sessions: the packet is copied into LocalDownloadDir, where another
// caller's packet of the same name may still lie: the door never replaces
// it, says so, and moves nothing. A reply packet taken from LocalUploadDir
// is gone from there once imported, so a second U posts nothing again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";  // a Monday
constexpr const char* kCaller = "Robin Hale";

TEST(LocalDownloadE2eTest, AnotherCallersPacketOfTheSameNameIsNeverReplaced) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  UserSettings s;
  s.CallerName = kCaller;
  s.PacketType = kPacketBlueWave;
  ASSERT_TRUE(WriteSampleCallerSettings(bbs.path(), s));
  const std::string theirs = bbs.File("DOWNLOAD/OWLDEMO.MO1");
  ASSERT_TRUE(WriteFileBytes(theirs, "another caller's packet"));
  const auto pointers = SampleLastReads(bbs.path(), kCaller);
  const std::string settings = ReadFileBytes(bbs.File("OWLGATE.USR"));

  DoorRunOptions o;
  o.BbsDir = bbs.path();
  o.Env = {kNow};
  o.Keys = "D\r\r Q";  // build, ENTER at the Select screen, a key after the refusal
  DoorRunResult r = RunDoor(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.out().find("is already there and was not replaced."), std::string::npos) << r.out();
  EXPECT_EQ(r.out().find("Update lastread pointers?"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(theirs), "another caller's packet");
  EXPECT_EQ(SampleLastReads(bbs.path(), kCaller), pointers);
  EXPECT_EQ(ReadFileBytes(bbs.File("OWLGATE.USR")), settings);  // the counter was not spent
  EXPECT_TRUE(PathExists(bbs.File("WORK/NODE1/OWLDEMO.MO1")));  // the packet is kept

  // Once the other packet is picked up, the same download goes through.
  ASSERT_EQ(::unlink(theirs.c_str()), 0);
  o.Keys = "D\r\rYQ";
  r = RunDoor(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(ReadFileBytes(theirs).substr(0, 2), "PK");
  EXPECT_NE(SampleLastReads(bbs.path(), kCaller), pointers);
}

TEST(LocalUploadE2eTest, AnImportedPacketLeavesTheUploadDirectory) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  UserSettings s;
  s.CallerName = kCaller;
  s.PacketType = kPacketQwk;
  ASSERT_TRUE(WriteSampleCallerSettings(bbs.path(), s));
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"),
                             QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "Once", "only once")));
  ASSERT_TRUE(ZipFiles(bbs.File("UPLOAD/OWLDEMO.REP"), {stage.File("OWLDEMO.MSG")}));
  const auto count = [&] {
    const std::string dump = DumpSampleSubboard(bbs.path(), "GENERAL");
    return std::stoi(dump.substr(dump.find("  count: ") + 9));
  };
  const int before = count();

  DoorRunOptions o;
  o.BbsDir = bbs.path();
  o.Env = {kNow};
  o.Keys = "U U Q";  // upload, the summary's key, upload again, its notice's key
  const DoorRunResult r = RunDoor(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(count(), before + 1);
  EXPECT_FALSE(PathExists(bbs.File("UPLOAD/OWLDEMO.REP")));
  EXPECT_NE(r.out().find("No Upload Packet found... Press any key."), std::string::npos);
}

}  // namespace
}  // namespace owlgate::testing
