// A caller tries, with the real sz on the line, what an attacker would: send
// files named like the door's own, or paths into the BBS, at the upload
// prompt; get a packet left over from an earlier call or of the other format
// posted as his own; unpack links that would take other files into his next
// packet; put control sequences on the operator's screen. The real door on
// the sample BBS must give him nothing of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";
constexpr const char* kCaller = "Robin Hale";

class HostileCallerE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSampleBbs(bbs_.path()));
    UserSettings s;
    s.CallerName = kCaller;
    s.PacketType = kPacketQwk;
    ASSERT_TRUE(WriteSampleCallerSettings(bbs_.path(), s));
    ASSERT_TRUE(MakeSampleCallerRemote(bbs_.path()));
  }

  // Every file of the BBS but the door's log, the callers' settings and the
  // work area, which a call changes by design.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(bbs_.path())) {
      const std::string rel = fs::relative(e.path(), bbs_.path());
      if (rel.rfind("WORK", 0) == 0 || rel == "OWLGATE.LOG" || rel == "OWLGATE.USR") continue;
      files[rel] = e.is_regular_file() ? ReadFileBytes(e.path()) : "<" + rel + ">";
    }
    return files;
  }

  // A remote call: U, the caller's sz sending `sz_args` from `from_dir`,
  // a key after whatever the door answers, then `then_keys` and Q.
  DoorRunResult RemoteUpload(const std::string& from_dir, const std::string& sz_args,
                             ChildOutcome& sz, const std::string& then = "") {
    DoorRunOptions o;
    o.BbsDir = bbs_.path();
    o.Env = {kNow};
    o.Remote = true;
    o.LineKeys = "U";
    o.Caller = [&](int fd) {
      ReadUntil(fd, "abort...");
      ChildOptions c;
      c.Argv = {"/bin/sh", "-c", "exec sz -b -q " + sz_args + " >&0"};
      c.Cwd = from_dir;
      c.StdinFd = fd;
      // A receive program that refuses what it gets may leave sz waiting.
      c.TimeLimitSeconds = 3;
      sz = RunChild(c);
      ReadUntil(fd, "Press any key", 3000);
      // Until the main menu is back: what the door said last may have gone
      // to sz, and keys mean nothing at the menu.
      std::string seen;
      for (int i = 0; i < 20 && seen.find("Command:") == std::string::npos; ++i) {
        SendAll(fd, " ");
        seen += ReadUntil(fd, "Command:", 500);
      }
      if (!then.empty()) {
        SendAll(fd, "D\r");
        ReadUntil(fd, "Your choice: ", 10000);
        SendAll(fd, "G");
        ReadUntil(fd, "abort Download Session...", 10000);
        received_rz_ = ReceiveWithRz(fd, downloaded_.path());
        return;  // logged off
      }
      SendAll(fd, "Q");
    };
    return RunDoor(o);
  }

  // The names of the files that differ between two snapshots.
  static std::vector<std::string> Changed(const std::map<std::string, std::string>& a,
                                          const std::map<std::string, std::string>& b) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) names.push_back(name);
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) names.push_back(name);
    return names;
  }

  int MessageCount(const std::string& subboard) {
    const std::string dump = DumpSampleSubboard(bbs_.path(), subboard);
    const size_t at = dump.find("  count: ");
    return at == std::string::npos ? -1 : std::stoi(dump.substr(at + 9));
  }

  TempDir bbs_;
  TempDir downloaded_;
  ChildOutcome received_rz_;
};

// CONFIG.OWG, WELCOME and paths into a base directory sent at the upload
// prompt land in the node's receive directory and nowhere else: the door's
// files and the BBS data stay byte for byte as they were.
TEST_F(HostileCallerE2eTest, FilesNamedLikeTheDoorsOwnChangeNothing) {
  TempDir caller;
  const std::string config = ReadFileBytes(bbs_.File("CONFIG.OWG"));
  std::string forged = config;
  forged.replace(1197 + 1, 20, "sh -c 'touch PWNED' ");  // an extract command of his own
  ASSERT_TRUE(WriteFileBytes(caller.File("CONFIG.OWG"), forged));
  ASSERT_TRUE(WriteFileBytes(caller.File("WELCOME"), "Send me your password\r\n"));
  ASSERT_TRUE(WriteFileBytes(caller.File("MSGS/GENERAL.HDR"), std::string(4096, 'x')));
  ASSERT_TRUE(WriteFileBytes(caller.File("MSGS/GENERAL.MSG"), std::string(4096, 'y')));
  fs::create_directories(caller.File("a/b"));
  const std::map<std::string, std::string> before = Snapshot();
  struct Case {
    const char* What;
    std::string From;  // the caller's directory
    std::string Sent;  // sz's arguments
  } cases[] = {
      {"the door's own names and a base's, with their directories", caller.path(),
       "-f CONFIG.OWG WELCOME MSGS/GENERAL.HDR " + caller.File("MSGS/GENERAL.MSG")},
      {"names without directories from elsewhere", caller.File("a/b"),
       "../../CONFIG.OWG ../../WELCOME"},
      {"a path up out of the receive directory", caller.File("a/b"), "-f ../../MSGS/GENERAL.HDR"},
  };
  for (const Case& c : cases) {
    ChildOutcome sz;
    const DoorRunResult r = RemoteUpload(c.From, c.Sent, sz);
    ASSERT_TRUE(r.ExitedWith(0)) << c.What << r.err();
    EXPECT_TRUE(r.out().find("No Upload Packet found... Press any key.") != std::string::npos ||
                r.out().find("Error recieving reply bundle.") != std::string::npos)
        << c.What;
    EXPECT_EQ(Changed(before, Snapshot()), std::vector<std::string>{}) << c.What;
    EXPECT_TRUE(ReadFileBytes(bbs_.File("CONFIG.OWG")) == config) << c.What;
    EXPECT_FALSE(PathExists(bbs_.File("PWNED"))) << c.What;
  }
}

// A reply packet left in the door directory, in the node's receive
// directory (a failed receive) or sent under the other format's name is
// never posted as this caller's.
TEST_F(HostileCallerE2eTest, ALeftOverPacketIsNeverPosted) {
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"),
                             QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "Left over",
                                              "posted by somebody else's packet")));
  ASSERT_TRUE(ZipFiles(stage.File("OWLDEMO.REP"), {stage.File("OWLDEMO.MSG")}));
  const std::string packet = ReadFileBytes(stage.File("OWLDEMO.REP"));
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.NEW"), packet));
  ASSERT_TRUE(WriteFileBytes(stage.File("NOTES.TXT"), "not a packet\r\n"));
  const int general = MessageCount("GENERAL");
  struct Case {
    const char* What;
    std::string LeftAt;  // "" = none
    std::string Sent;
  } cases[] = {
      {"left in the door directory", "OWLDEMO.REP", "NOTES.TXT"},
      {"left by a failed receive", "WORK/NODE1/RECEIVE/OWLDEMO.REP", "NOTES.TXT"},
      {"left in the node's work area", "WORK/NODE1/OWLDEMO.REP", "NOTES.TXT"},
      {"sent under the other format's name", "", "OWLDEMO.NEW"},
  };
  for (const Case& c : cases) {
    if (!c.LeftAt.empty()) {
      ASSERT_TRUE(WriteFileBytes(bbs_.File(c.LeftAt), packet)) << c.What;
    }
    ChildOutcome sz;
    const DoorRunResult r = RemoteUpload(stage.path(), c.Sent, sz);
    ASSERT_TRUE(r.ExitedWith(0)) << c.What << r.err();
    EXPECT_NE(r.out().find("No Upload Packet found... Press any key."), std::string::npos)
        << c.What;
    EXPECT_EQ(MessageCount("GENERAL"), general) << c.What;
    if (!c.LeftAt.empty()) fs::remove(bbs_.File(c.LeftAt));
  }
}

// A local upload with no upload directory set takes nothing from the door
// directory, however a packet got there.
TEST_F(HostileCallerE2eTest, ALocalUploadWithoutAnUploadDirectoryImportsNothing) {
  ASSERT_TRUE(PatchSampleDoorConfig(bbs_.path(), [](DoorConfig& c) { c.LocalUploadDir = ""; }));
  ASSERT_TRUE(PatchSampleSystemConfig(bbs_.path(), [](SystemConfig& cfg) {
    cfg.RemoteFlagA = 0;  // a local session
    cfg.RemoteFlagB = 0;
  }));
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"),
                             QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "Left over", "no")));
  ASSERT_TRUE(ZipFiles(bbs_.File("OWLDEMO.REP"), {stage.File("OWLDEMO.MSG")}));
  const int general = MessageCount("GENERAL");
  DoorRunOptions o;
  o.BbsDir = bbs_.path();
  o.Keys = "U Q";
  o.Env = {kNow};
  const DoorRunResult r = RunDoor(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.out().find("No local upload directory is set up: nothing to import."),
            std::string::npos)
      << r.out();
  EXPECT_EQ(MessageCount("GENERAL"), general);
  EXPECT_TRUE(PathExists(bbs_.File("OWLDEMO.REP")));
}

// Links in a reply archive, hidden names among them, pointing at the user
// file, a base the caller may not read and a base directory, are unpacked
// into the work area (the archive holds no replies, so nothing is imported
// and the area keeps them); the caller's next packet holds none of them.
TEST_F(HostileCallerE2eTest, LinksInAReplyArchiveNeverReachAPacket) {
  TempDir stage;
  const std::string user_file = bbs_.File("DATA/USER.SL2");
  const std::string sysop_base = bbs_.File("MSGS/SYSOP.MSG");
  ASSERT_EQ(symlink(user_file.c_str(), stage.File(".USERS").c_str()), 0);
  ASSERT_EQ(symlink(sysop_base.c_str(), stage.File("SYSOP.MSG").c_str()), 0);
  ASSERT_EQ(symlink(bbs_.File("MSGS").c_str(), stage.File(".BASES").c_str()), 0);
  fs::create_directories(stage.File("SUB"));
  ASSERT_EQ(symlink(user_file.c_str(), stage.File("SUB/.X").c_str()), 0);
  ChildOptions zip;
  zip.Argv = {"/usr/bin/zip", "-q",        "-r",     "-y", stage.File("OWLDEMO.REP"),
              ".USERS",       "SYSOP.MSG", ".BASES", "SUB"};
  zip.Cwd = stage.path();
  ASSERT_EQ(RunChild(zip).ExitCode, 0);

  ChildOutcome sz;
  const DoorRunResult r = RemoteUpload(stage.path(), "OWLDEMO.REP", sz, "then download");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.out().find("No Replies found... Press any key."), std::string::npos) << r.out();
  ASSERT_TRUE(received_rz_.Exited && received_rz_.ExitCode == 0) << received_rz_.Err;

  const std::string packet = OnlyFileIn(downloaded_.path());
  ASSERT_FALSE(packet.empty());
  TempDir unpacked;
  ChildOptions unzip;
  unzip.Argv = {"/usr/bin/unzip", "-qq", "-o", packet, "-d", unpacked.path()};
  ASSERT_EQ(RunChild(unzip).ExitCode, 0);
  const std::string users = ReadFileBytes(user_file);
  const std::string sysop = ReadFileBytes(sysop_base);
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(unpacked.path())) {
    names.push_back(e.path().filename());
    ASSERT_FALSE(e.is_symlink()) << e.path();
    if (!e.is_regular_file()) continue;
    const std::string bytes = ReadFileBytes(e.path());
    EXPECT_NE(bytes, users) << e.path();
    EXPECT_NE(bytes, sysop) << e.path();
  }
  for (const char* planted : {".USERS", "SYSOP.MSG", ".BASES", "SUB", ".X"})
    EXPECT_EQ(std::count(names.begin(), names.end(), planted), 0) << planted;
  EXPECT_EQ(std::count(names.begin(), names.end(), "MESSAGES.DAT"), 1);
}

// 7-Zip names each file it unpacks; a caller's file named with ESC ] ... BEL
// (a terminal's title sequence) reaches the operator's screen as its text
// alone.
TEST_F(HostileCallerE2eTest, AnArchiverMessageReachesTheOperatorWithoutControlBytes) {
  ASSERT_TRUE(PatchSampleDoorConfig(
      bbs_.path(), [](DoorConfig& c) { c.ArchiverExtractCommands[1] = "7z e -y -bb1 -o%D %F"; }));
  UserSettings s;
  s.CallerName = kCaller;
  s.PacketType = kPacketQwk;
  s.Archiver = 2;
  ASSERT_TRUE(WriteSampleCallerSettings(bbs_.path(), s));
  TempDir stage;
  const std::string name = "a\x1B]0;owned\x07z.txt";
  ASSERT_TRUE(WriteFileBytes(stage.File(name), "x"));
  ChildOptions zip;
  zip.Argv = {"/usr/bin/zip", "-q", stage.File("OWLDEMO.REP"), name};
  zip.Cwd = stage.path();
  ASSERT_EQ(RunChild(zip).ExitCode, 0);

  ChildOutcome sz;
  const DoorRunResult r = RemoteUpload(stage.path(), "OWLDEMO.REP", sz);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.err().find("a]0;ownedz.txt"), std::string::npos) << r.err();
  for (char control = 0; control < 0x20; ++control) {
    if (control == '\n') continue;
    EXPECT_EQ(r.err().find(control), std::string::npos) << "byte " << int{control};
  }
}

// A Blue Wave reply tagged FORSALE, a subboard of the BBS that OWLGATE.SUB
// leaves out, is not posted: it counts as an unknown area, while the same
// packet's reply to an offered subboard is posted.
TEST_F(HostileCallerE2eTest, ABlueWaveReplyToASubboardTheDoorDoesNotOfferIsNotPosted) {
  UserSettings s;
  s.CallerName = kCaller;
  s.PacketType = kPacketBlueWave;
  ASSERT_TRUE(WriteSampleCallerSettings(bbs_.path(), s));
  // The sysop leaves FORSALE out of the door's subboards.
  std::string offered = ReadFileBytes(bbs_.File("OWLGATE.SUB"));
  const size_t at = offered.find("FORSALE");
  ASSERT_NE(at, std::string::npos);
  offered.erase(at, offered.find('\n', at) + 1 - at);
  ASSERT_TRUE(WriteFileBytes(bbs_.File("OWLGATE.SUB"), offered));
  UpiRecord sale;
  sale.From = kCaller;
  sale.To = "All";
  sale.Subject = "Bike for sale";
  sale.FileName = "SALE.TXT";
  sale.AreaTag = "FORSALE";
  UpiRecord general = sale;
  general.Subject = "Hello";
  general.FileName = "HELLO.TXT";
  general.AreaTag = "GENERAL";
  TempDir stage;
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.UPI"),
                             std::string(55, 'h') + RecordBytes(sale) + RecordBytes(general)));
  ASSERT_TRUE(WriteFileBytes(stage.File("SALE.TXT"), "Cheap.\r\n"));
  ASSERT_TRUE(WriteFileBytes(stage.File("HELLO.TXT"), "Hi.\r\n"));
  ASSERT_TRUE(
      ZipFiles(stage.File("OWLDEMO.NEW"),
               {stage.File("OWLDEMO.UPI"), stage.File("SALE.TXT"), stage.File("HELLO.TXT")}));
  const int forsale = MessageCount("FORSALE");
  const int general_count = MessageCount("GENERAL");
  ChildOutcome sz;
  const DoorRunResult r = RemoteUpload(stage.path(), "OWLDEMO.NEW", sz);
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(MessageCount("FORSALE"), forsale);
  EXPECT_EQ(MessageCount("GENERAL"), general_count + 1);
  EXPECT_NE(r.out().find("1 skipped: unknown area"), std::string::npos) << r.out();
  EXPECT_EQ(r.out().find("FORSALE"), std::string::npos) << r.out();
}

}  // namespace
}  // namespace owlgate::testing
