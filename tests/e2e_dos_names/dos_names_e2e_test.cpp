// The real door on a sample BBS whose directories are DOS names on drive C:
// (owlgate-bbs init --dos-names, OWLGATE_DRIVE_C the BBS root), with the
// plain archiver templates of zip and 7-Zip: downloads
// hold every packet file and both reader files, and uploaded replies are
// posted, through /bin/sh and with SWAP, for a work directory given as a DOS
// name, as an absolute host path and as a relative name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/user_settings.h"
#include "packet/bluewave_reply_records.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/sample_bbs_home.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCaller = "Robin Hale";
constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";

enum class Work { kDosName, kAbsoluteHost, kRelative };

struct Case {
  const char* Name;
  Work WorkDir;
  bool Swap;
};

class DosNamesE2eTest : public ::testing::TestWithParam<Case>, public SampleBbsHome {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSampleBbs(Bbs.path(), {"--dos-names"}));
    switch (GetParam().WorkDir) {
      case Work::kDosName:
        work_ = Bbs.File("WORK/");
        break;
      case Work::kAbsoluteHost:
        // Blanks, a quote and "$" in a host directory outside the BBS.
        work_ = elsewhere_.File("it's a $HOME dir/");
        SetWorkDir(work_);
        break;
      case Work::kRelative:
        // Relative to the door's directory, matched without regard to case.
        work_ = Bbs.File("My Work/");
        SetWorkDir("MY WORK\\");
        break;
    }
    ASSERT_TRUE(fs::create_directories(work_) || fs::is_directory(work_));
  }

  void SetWorkDir(const std::string& dir) {
    ASSERT_TRUE(PatchSampleDoorConfig(Bbs.path(), [&](DoorConfig& c) {
      EXPECT_EQ(c.WorkDir, "C:\\WORK\\");
      c.WorkDir = dir;
    }));
  }

  DoorRunResult Run(const std::string& keys) {
    DoorRunOptions o;
    o.BbsDir = Bbs.path();
    o.Keys = keys;
    o.Env = {kNow, "OWLGATE_DRIVE_C=" + Bbs.path()};
    if (GetParam().Swap) o.Args = {"SWAP"};
    return RunDoor(o);
  }

  // The names in the one packet the local download left in C:\DOWNLOAD\,
  // sorted; the packet is removed.
  std::vector<std::string> DownloadedPacket() {
    const std::string packet = OnlyFileIn(Bbs.File("DOWNLOAD"));
    if (packet.empty()) return {};
    ChildOptions c;
    c.Argv = {"/usr/bin/unzip", "-Z1", packet};
    const ChildOutcome listed = RunChild(c);
    EXPECT_TRUE(listed.Exited && listed.ExitCode == 0) << listed.Err;
    ChildOptions x;
    x.Argv = {"/usr/bin/unzip", "-qq", "-o", packet, "WELCOME", "NEWS", "-d", unpacked_.path()};
    EXPECT_EQ(RunChild(x).ExitCode, 0);
    fs::remove(packet);
    std::vector<std::string> names;
    size_t at = 0;
    for (size_t end; (end = listed.Out.find('\n', at)) != std::string::npos; at = end + 1)
      names.push_back(listed.Out.substr(at, end - at));
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectReaderFilesWhole() {
    for (const char* reader : {"WELCOME", "NEWS"})
      EXPECT_EQ(ReadFileBytes(unpacked_.File(reader)), ReadFileBytes(Bbs.File(reader))) << reader;
  }

  std::string Posted(const std::string& subboard) {
    return DumpSampleSubboard(Bbs.path(), subboard);
  }

  TempDir elsewhere_;
  TempDir unpacked_;
  std::string work_;  // the host directory WorkDir names
  // owlgate-bbs dump reads the BBS through its DOS names as well.
  ScopedEnv drive_{"OWLGATE_DRIVE_C", Bbs.path()};
};

TEST_P(DosNamesE2eTest, DownloadsHoldEveryFileAndRepliesArePosted) {
  // QWK first, keeping the lastread pointers, so Blue Wave finds the same
  // messages new.
  SetCallerSettings(kPacketQwk);
  DoorRunResult r = Run("D\r\rNQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  std::vector<std::string> qwk = DownloadedPacket();
  for (const char* f : {"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "002.NDX", "003.NDX", "005.NDX",
                        "WELCOME", "NEWS"})
    EXPECT_TRUE(std::binary_search(qwk.begin(), qwk.end(), f)) << f << "\n" << r.out() << r.err();
  ExpectReaderFilesWhole();

  SetCallerSettings(kPacketBlueWave, 2);
  r = Run("D\r\rYQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.out().find("Please wait... [7-Zip]"), std::string::npos);
  EXPECT_EQ(DownloadedPacket(), (std::vector<std::string>{"NEWS", "OWLDEMO.DAT", "OWLDEMO.FTI",
                                                          "OWLDEMO.INF", "OWLDEMO.MIX", "WELCOME"}))
      << r.out() << r.err();
  ExpectReaderFilesWhole();

  // Replies taken from C:\UPLOAD\ in a local run, unpacked into WorkDir.
  const std::string qwk_subject = std::string("QWK via ") + GetParam().Name;
  ASSERT_TRUE(WriteFileBytes(
      elsewhere_.File("stage/OWLDEMO.MSG"),
      QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", qwk_subject, "Posted from a DOS-named BBS.")));
  ASSERT_TRUE(ZipFiles(Bbs.File("UPLOAD/OWLDEMO.REP"), {elsewhere_.File("stage/OWLDEMO.MSG")}));
  SetCallerSettings(kPacketQwk);
  r = Run("U Q");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(Posted("GENERAL").find("subject: " + qwk_subject.substr(0, 25)), std::string::npos)
      << r.out() << r.err();

  const std::string bw_subject = std::string("Blue Wave via ") + GetParam().Name;
  UpiRecord reply;
  reply.From = kCaller;
  reply.To = "All";
  reply.Subject = bw_subject;
  reply.UnixDate = 1766361600u;
  reply.FileName = "REPLY1.TXT";
  reply.AreaTag = "TECH";
  ASSERT_TRUE(WriteFileBytes(elsewhere_.File("stage/OWLDEMO.UPI"),
                             std::string(55, 'h') + RecordBytes(reply)));
  ASSERT_TRUE(WriteFileBytes(elsewhere_.File("stage/REPLY1.TXT"), "Blue Wave text\r\n"));
  ASSERT_TRUE(ZipFiles(Bbs.File("UPLOAD/OWLDEMO.NEW"), {elsewhere_.File("stage/OWLDEMO.UPI"),
                                                        elsewhere_.File("stage/REPLY1.TXT")}));
  SetCallerSettings(kPacketBlueWave, 2);
  r = Run("U Q");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(Posted("TECH").find("subject: " + bw_subject), std::string::npos) << r.out() << r.err();
}

// A remote caller with the real rz and sz on the other end of the line: the
// send command's %F and the reply the receive program wrote reach the
// programs as host names too.
TEST_P(DosNamesE2eTest, RemoteDownloadWithRzAndUploadWithSz) {
  MakeCallerRemote();
  SetCallerSettings(kPacketQwk);
  TempDir received;
  ChildOutcome rz;
  DoorRunOptions o;
  o.BbsDir = Bbs.path();
  o.Env = {kNow, "OWLGATE_DRIVE_C=" + Bbs.path()};
  if (GetParam().Swap) o.Args = {"SWAP"};
  o.Remote = true;
  o.LineKeys = "D\r";
  o.Caller = [&](int fd) {
    ReadUntil(fd, "Your choice: ");
    SendAll(fd, "\r");
    ReadUntil(fd, "abort Download Session...");
    rz = ReceiveWithRz(fd, received.path());
    ReadUntil(fd, "Update lastread pointers?");
    SendAll(fd, "Y");
    ReadUntil(fd, "Command:");
    SendAll(fd, "Q");
  };
  DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(rz.Exited && rz.ExitCode == 0) << rz.Err << r.err();
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  const std::string packet = OnlyFileIn(received.path());
  ASSERT_FALSE(packet.empty()) << r.Received;
  ChildOptions list;
  list.Argv = {"/usr/bin/unzip", "-Z1", packet};
  const ChildOutcome listed = RunChild(list);
  for (const char* f : {"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "WELCOME", "NEWS"})
    EXPECT_NE(listed.Out.find(std::string(f) + "\n"), std::string::npos) << f << listed.Out;

  const std::string subject = std::string("Sent ") + GetParam().Name;
  ASSERT_TRUE(
      WriteFileBytes(elsewhere_.File("caller/OWLDEMO.MSG"),
                     QwkReplyMessages("OWLDEMO", 2, "ROBIN HALE", subject, "Sent with sz.")));
  ASSERT_TRUE(
      ZipFiles(elsewhere_.File("caller/OWLDEMO.REP"), {elsewhere_.File("caller/OWLDEMO.MSG")}));
  ChildOutcome sz;
  DoorRunOptions u = o;
  u.LineKeys = "U";
  u.Caller = [&](int fd) {
    ReadUntil(fd, "abort...");
    sz = SendWithSz(fd, elsewhere_.File("caller/OWLDEMO.REP"));
    ReadUntil(fd, "Press any key...", 10000);
    SendAll(fd, " ");
    ReadUntil(fd, "Command:");
    SendAll(fd, "Q");
  };
  r = RunDoor(u);
  EXPECT_TRUE(sz.Exited && sz.ExitCode == 0) << sz.Err;
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(Posted("TECH").find("subject: " + subject), std::string::npos) << r.out() << r.err();
}

INSTANTIATE_TEST_SUITE_P(WorkDirAndMode, DosNamesE2eTest,
                         ::testing::Values(Case{"DosName", Work::kDosName, false},
                                           Case{"DosNameSwap", Work::kDosName, true},
                                           Case{"AbsoluteHost", Work::kAbsoluteHost, false},
                                           Case{"AbsoluteHostSwap", Work::kAbsoluteHost, true},
                                           Case{"Relative", Work::kRelative, false},
                                           Case{"RelativeSwap", Work::kRelative, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace owlgate::testing
