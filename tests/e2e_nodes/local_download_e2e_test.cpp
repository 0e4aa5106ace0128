// Local sessions: the packet is copied into LocalDownloadDir, where another
// caller's packet of the same name may still lie: the door never replaces
// it, says so, and moves nothing. A reply packet taken from LocalUploadDir
// is gone from there once imported, so a second U posts nothing again;
// one that holds another caller's replies stays there for that caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/user_settings.h"
#include "packet/bluewave_reply_records.h"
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

// However the sysop wrote LocalDownloadDir, the path the caller is shown
// uses one separator.
TEST(LocalDownloadE2eTest, TheRefusalShowsThePathWithOneSeparator) {
  for (const std::string dir :
       {"DOWNLOAD/", "DOWNLOAD\\", "DOWNLOAD", "download/", "C:\\DOWNLOAD\\", "C:/DOWNLOAD"}) {
    TempDir bbs;
    ASSERT_TRUE(MakeSampleBbs(bbs.path()));
    ASSERT_TRUE(
        PatchSampleDoorConfig(bbs.path(), [&](DoorConfig& c) { c.LocalDownloadDir = dir; }));
    UserSettings s;
    s.CallerName = kCaller;
    s.PacketType = kPacketBlueWave;
    ASSERT_TRUE(WriteSampleCallerSettings(bbs.path(), s));
    ASSERT_TRUE(WriteFileBytes(bbs.File("DOWNLOAD/OWLDEMO.MO1"), "another caller's packet"));
    DoorRunOptions o;
    o.BbsDir = bbs.path();
    o.Env = {kNow, "OWLGATE_DRIVE_C=" + bbs.path()};
    o.Keys = "D\r\r Q";
    const DoorRunResult r = RunDoor(o);
    ASSERT_TRUE(r.ExitedWith(0)) << dir << ": " << r.err();
    const std::string line =
        " " + bbs.path() + "/DOWNLOAD/OWLDEMO.MO1 is already there and was not replaced.";
    EXPECT_NE(r.out().find(line), std::string::npos) << dir << ":\n" << r.out();
    EXPECT_EQ(ReadFileBytes(bbs.File("DOWNLOAD/OWLDEMO.MO1")), "another caller's packet") << dir;
  }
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

// Two local nodes share UPLOAD/, where every reply packet has one name.
// Robin's packet lies there when Sam, on the other node, presses U: Sam is
// told it holds another caller's replies, and the packet stays, whole, with
// nothing of it applied to Sam (its Blue Wave area list would drop Sam's
// subboards). Then Robin presses U on his node and it is imported and gone.
TEST(LocalUploadE2eTest, AnotherCallersPacketWaitsForItsOwnCaller) {
  const struct {
    const char* What;
    uint8_t PacketType;
    std::string Packet;
  } cases[] = {{"QWK", kPacketQwk, "OWLDEMO.REP"}, {"Blue Wave", kPacketBlueWave, "OWLDEMO.NEW"}};
  for (const auto& c : cases) {
    TempDir bbs;
    ASSERT_TRUE(MakeSampleBbs(bbs.path(), {"--nodes", "2", "--node-dirs"}));
    ASSERT_TRUE(PatchSampleDoorConfig(bbs.path(), [](DoorConfig& d) { d.LogEnabled = true; }));
    ScopedEnv slbbs("SLBBS", bbs.File("NODE1"));  // for the tools
    std::string users;
    int n = 0;
    for (const char* name : {"Robin Hale", "Sam Ito"}) {
      UserSettings s;
      s.CallerName = name;
      s.RecordNumber = n++;
      s.PacketType = c.PacketType;
      std::vector<uint8_t> record(kUserSettingsSize);
      EncodeUserSettings(s, record);
      users.append(record.begin(), record.end());
    }
    ASSERT_TRUE(WriteFileBytes(bbs.File("OWLGATE.USR"), users));
    TempDir stage;
    std::vector<std::string> members;
    if (c.PacketType == kPacketQwk) {
      ASSERT_TRUE(
          WriteFileBytes(stage.File("OWLDEMO.MSG"),
                         QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "Mine", "from Robin")));
      members = {stage.File("OWLDEMO.MSG")};
    } else {
      UpiRecord r;
      r.From = "Robin Hale";
      r.To = "All";
      r.Subject = "Mine";
      r.UnixDate = 1766361600u;
      r.FileName = "REPLY1.TXT";
      r.AreaTag = "GENERAL";
      std::string pdq(678, '\0');
      pdq[676] = 0x04;  // a subscription change: GENERAL alone
      pdq += std::string("GENERAL") + std::string(14, '\0');
      ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.UPI"), std::string(55, 'h') + RecordBytes(r)));
      ASSERT_TRUE(WriteFileBytes(stage.File("REPLY1.TXT"), "from Robin\r\n"));
      ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.PDQ"), pdq));
      members = {stage.File("OWLDEMO.UPI"), stage.File("REPLY1.TXT"), stage.File("OWLDEMO.PDQ")};
    }
    const std::string packet = bbs.File("UPLOAD/" + c.Packet);
    ASSERT_TRUE(ZipFiles(packet, members));
    const std::string robins = ReadFileBytes(packet);
    const auto count = [&] {
      const std::string dump = DumpSampleSubboard(bbs.path(), "GENERAL");
      return std::stoi(dump.substr(dump.find("  count: ") + 9));
    };
    const int before = count();
    const auto sams = SampleLastReads(bbs.path(), "Sam Ito");

    const auto run = [&](int node) {
      DoorRunOptions o;
      o.BbsDir = bbs.path();
      o.Env = {kNow, "SLBBS=" + bbs.File("NODE" + std::to_string(node))};
      o.Keys = "U Q";  // upload, a key for what it says, quit
      return RunDoor(o);
    };
    DoorRunResult r = run(2);  // Sam
    ASSERT_TRUE(r.ExitedWith(0)) << c.What << ": " << r.err();
    EXPECT_NE(r.out().find(c.Packet + " in the upload directory holds another caller's replies."),
              std::string::npos)
        << c.What << ":\n"
        << r.out();
    EXPECT_EQ(r.out().find("Upload summary"), std::string::npos) << c.What;
    EXPECT_EQ(ReadFileBytes(packet), robins) << c.What << ": Robin's packet is left whole";
    EXPECT_EQ(count(), before) << c.What;
    EXPECT_EQ(SampleLastReads(bbs.path(), "Sam Ito"), sams) << c.What << ": Sam's subboards";
    const std::string log = ReadFileBytes(bbs.File("OWLGATE.LOG"));
    EXPECT_NE(log.find("  Node 2: Reply packet " + c.Packet + " in LocalUploadDir (" + packet +
                       ") is from "),
              std::string::npos)
        << c.What << ":\n"
        << log;
    EXPECT_NE(log.find(", not Sam Ito: left there.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Uploaded packet."), std::string::npos) << log;
    EXPECT_FALSE(PathExists(bbs.File(
        "WORK/NODE2/" + std::string(c.PacketType == kPacketQwk ? "OWLDEMO.MSG" : "OWLDEMO.UPI"))))
        << c.What << ": the work area is emptied";

    r = run(1);  // Robin
    ASSERT_TRUE(r.ExitedWith(0)) << c.What << ": " << r.err();
    EXPECT_NE(r.out().find("1 reply posted."), std::string::npos) << c.What << ":\n" << r.out();
    EXPECT_EQ(count(), before + 1) << c.What;
    EXPECT_FALSE(PathExists(packet)) << c.What << ": imported, so gone from UPLOAD/";
    EXPECT_NE(ReadFileBytes(bbs.File("OWLGATE.LOG")).find("  Node 1: Uploaded packet.\r\n"),
              std::string::npos)
        << c.What;
    ExpectSampleCheckClean(bbs.path());
  }
}

}  // namespace
}  // namespace owlgate::testing
