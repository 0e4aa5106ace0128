// The mail command prompt and the download transfer on the fake BBS, with
// real archivers and "transfer programs" run through the shell.
#include "download/mail_prompt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbsdata/system_config.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/settings_file.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/mail_fixture.h"
#include "download/packet_state.h"
#include "download/scan.h"
#include "external/run_external.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace owlgate::testing {
namespace {

class MailPromptTest : public MailFixture {
 protected:
  void SetUp() override {
    MailFixture::SetUp();
    platform::SetKeyboard(&keys_);
    DoorConfig& c = Config();
    c.ArchiverNames[0] = "ZIP";
    c.ArchiverCompressCommands[0] = "zip -j -q %F %S";
    c.ProtocolNames[0] = "Zmodem";
    c.ProtocolDownloadCommands[0] = "true %F";
    c.LocalDownloadDir = download_.path() + "\\";
    Settings().PacketType = kPacketQwk;
    cwd_ = std::make_unique<ScopedChdir>(door_.path());
    SetSystemConfig(/*connect_index=*/8, /*minutes_left=*/60);
    LoadUserSettings(bbs_.Caller);
    FakeBase& general = AddSubboard("GENERAL");
    general.Add(1, "Bob", "Ann Reader", {"Hello there."});
    general.Add(2, "Bob", "All", {"Second."});
  }
  void TearDown() override {
    CloseBbsFiles();
    cwd_.reset();
    platform::SetKeyboard(nullptr);
    MailFixture::TearDown();
  }

  // A CONFIG.SL2 in the door's directory, opened as the BBS's.
  void SetSystemConfig(uint8_t connect_index, uint16_t minutes_left) {
    CloseBbsFiles();
    SystemConfig cfg;
    cfg.Version = 250;
    cfg.NodeNumber = 1;
    cfg.NodeCount = 1;
    cfg.ConnectRateIndex = connect_index;
    cfg.MinutesLeft = minutes_left;
    cfg.ComPort = 2;
    ASSERT_EQ(WriteSystemConfigFile("CONFIG.SL2", cfg), 0);
    ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig));
  }

  // D at the main menu: the scan, then the prompt with `keys`. Returns the
  // door's output stream (what the caller would receive).
  std::string Download(const std::string& keys) {
    ::testing::internal::CaptureStdout();
    platform::SetConsoleMode(platform::ConsoleMode::kRaw);
    NewCycle(type_);
    ScanNewMail(cycle());
    keys_.Push(keys);
    MailCommandPrompt(cycle());
    platform::ConsoleRefresh();
    platform::SetConsoleMode(platform::ConsoleMode::kNone);
    return ::testing::internal::GetCapturedStdout();
  }

  // PacketSequence as stored in OWLGATE.USR (offset 28).
  int StoredSequence() {
    return static_cast<uint8_t>(ReadFileBytes(door_.File("OWLGATE.USR")).at(28));
  }

  // The format D builds: what the caller's PacketType chose.
  PacketType type_ = kPacketQwk;
  platform::ScriptedKeyboard keys_;
  TempDir door_;
  TempDir download_;
  std::unique_ptr<ScopedChdir> cwd_;
};

TEST_F(MailPromptTest, RedrawKeepsTheCountsAndQuitBuildsNothing) {
  ScanNewMail(cycle());
  ASSERT_EQ(CallerTable().Entry(1).NewCount, 2);
  bbs_.Bases["GENERAL"].Add(3, "Late", "All");  // posted since the count
  keys_.Push("xr?");
  MailCommandPrompt(cycle());
  EXPECT_EQ(CallerTable().Entry(1).NewCount, 2);
  EXPECT_EQ(bbs_.Bases["GENERAL"].Opens, 1);
  EXPECT_NE(ScreenText().find("Please enter your offline mail command(s). R to redisplay,"),
            std::string::npos);
  EXPECT_FALSE(PathExists(WorkFile("MESSAGES.DAT")));
}

TEST_F(MailPromptTest, ExtendedKeysAreNoCommands) {
  // Ins (0, 52h "R") and PgDn (0, 51h "Q") at the prompt, Home (0, 47h "G")
  // at the Select screen of a remote caller: none of them counts.
  Flags().RemoteActive = true;
  Download(std::string("\0R\0Q", 4) + "\r" + std::string("\0G", 2) + "A");
  EXPECT_EQ(bbs_.DirectoryLoads, 1);  // no redraw
  EXPECT_FALSE(keys_.KeyReady());
  EXPECT_TRUE(PathExists(WorkFile("MYBBS2.QWK")));  // aborted, not sent
  EXPECT_EQ(StoredSequence(), 1);
}

TEST_F(MailPromptTest, EnterWithoutNewMailIsRefused) {
  bbs_.Bases["GENERAL"].Lastread = 2;
  const std::string screen = Download("\rk");
  EXPECT_NE(screen.find("Sorry, there are no new message to bundle. Press any key."),
            std::string::npos);
  EXPECT_TRUE(keys_.AtEnd() || !keys_.KeyReady());
  EXPECT_FALSE(PathExists(WorkFile("MESSAGES.DAT")));
}

TEST_F(MailPromptTest, LocalRunCopiesThePacketAndUpdatesOnYes) {
  ASSERT_TRUE(WriteFileBytes(door_.File("WELCOME"), "Welcome!\r\n"));
  Config().ReaderFiles = {" welcome ", "MISSING", "../ESCAPE", "", ""};
  ASSERT_TRUE(WriteFileBytes(door_.path() + "/../ESCAPE", "x"));
  Settings().PacketSequence = 3;
  const std::string screen = Download("\r\rY");
  EXPECT_NE(screen.find("File Name: MYBBS4.QWK"), std::string::npos);
  // 19200 bps: 1920 characters a second.
  const std::string size = std::to_string(ReadFileBytes(WorkFile("MYBBS4.QWK")).size());
  EXPECT_NE(screen.find("File Size: " + size + " bytes"), std::string::npos);
  EXPECT_NE(screen.find("Estimated Time: 00:00:00"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(download_.File("MYBBS4.QWK")), ReadFileBytes(WorkFile("MYBBS4.QWK")));
  EXPECT_EQ(ReadWork("WELCOME"), "Welcome!\r\n");
  EXPECT_FALSE(PathExists(WorkFile("ESCAPE")));
  EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 2);
  EXPECT_EQ(StoredSequence(), 4);
  EXPECT_FALSE(CallerTable().Scanned);
}

TEST_F(MailPromptTest, ArchiverWithoutOutputIsUnableToCompress) {
  Config().ArchiverCompressCommands[0] = "true %F %S";
  const std::string screen = Download("\rk");  // k: the key the notice asks for
  EXPECT_NE(screen.find(" -- Unable to Compress! --"), std::string::npos);
  EXPECT_NE(screen.find("Sorry, your mail packet could not be made. The sysop has been told."),
            std::string::npos);
  EXPECT_EQ(screen.find("Select"), std::string::npos);
  EXPECT_TRUE(PathExists(WorkFile("MESSAGES.DAT")));  // the written files stay
  EXPECT_EQ(StoredSequence(), 1);                     // not saved
}

TEST_F(MailPromptTest, TimeCheckRefusesAnEstimateAboveTheTimeLeft) {
  Flags().TimeCheck = true;
  SetSystemConfig(/*connect_index=*/0, /*minutes_left=*/0);  // 110 bps, no time
  const std::string screen = Download("\rk");
  EXPECT_NE(screen.find("Sorry, there is not enough time remaining."), std::string::npos);
  EXPECT_NE(screen.find(" \xFE Time Allowed:   00:00:00"), std::string::npos);
  EXPECT_EQ(screen.find("Select"), std::string::npos);
}

TEST_F(MailPromptTest, TimeCheckBoundary) {
  Flags().TimeCheck = true;
  SetSystemConfig(/*connect_index=*/5, /*minutes_left=*/5);  // 240 cps, 300 s
  struct Case {
    int Bytes;
    bool Refused;
  } cases[] = {{72000, false}, {72240, true}};
  for (const Case& c : cases) {
    Config().ArchiverCompressCommands[0] = "head -c " + std::to_string(c.Bytes) + " /dev/zero >%F";
    const std::string out = Download(c.Refused ? "\rk" : "\rA");
    EXPECT_NE(out.find("Estimated Time: " + std::string(c.Refused ? "00:05:01" : "00:05:00")),
              std::string::npos);
    EXPECT_EQ(out.find("not enough time remaining") != std::string::npos, c.Refused) << c.Bytes;
    EXPECT_EQ(out.find("Your choice:") != std::string::npos, !c.Refused) << c.Bytes;
  }
}

TEST_F(MailPromptTest, RateIndexWithoutARateGivesNoEstimateAndNoTimeCheck) {
  Flags().TimeCheck = true;
  SetSystemConfig(/*connect_index=*/14, /*minutes_left=*/0);
  const std::string screen = Download("\rA");
  EXPECT_EQ(screen.find("Estimated Time:"), std::string::npos);
  EXPECT_NE(screen.find("Your choice:"), std::string::npos);
  // A: the packet stays, nothing saved, no pointer moved.
  EXPECT_TRUE(PathExists(WorkFile("MYBBS2.QWK")));
  EXPECT_EQ(StoredSequence(), 1);
  EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 0);
}

TEST_F(MailPromptTest, RemoteTransferOutcomes) {
  Flags().RemoteActive = true;  // no line: the programs run detached
  Settings().PacketType = kPacketBlueWave;
  type_ = kPacketBlueWave;

  // A failed transfer: message, nothing saved, work directory untouched.
  Config().ProtocolDownloadCommands[0] = "false %F";
  std::string screen = Download("\r\rk");
  const std::string rule(37, '\xC4');
  EXPECT_NE(screen.find("\r\n\r\n\xC4 Select " + rule +
                        "\xBF\r\n\r\n"
                        "<A> Abort download session\r\n"
                        "<G> Logoff after transfer\r\n"
                        "[ENTER] to begin normal download\r\n"
                        "\r\n\r\n\xC4 Your choice: "),
            std::string::npos);
  EXPECT_NE(screen.find(" An Unsuccessful Transfer was detected... Press any key. "),
            std::string::npos);
  EXPECT_TRUE(PathExists(WorkFile("MYBBS.INF")));
  EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 0);
  EXPECT_EQ(StoredSequence(), 1);

  // A good one, then N: pointers kept, settings saved, packet and Blue
  // Wave files deleted.
  Config().ProtocolDownloadCommands[0] = "test -s %F";
  screen = Download("\r\rN");
  EXPECT_NE(screen.find("Update lastread pointers? [Y/n] No"), std::string::npos);
  EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 0);
  EXPECT_NE(StoredSequence(), 1);
  for (const char* f : {"MYBBS.INF", "MYBBS.MIX", "MYBBS.FTI", "MYBBS.DAT"})
    EXPECT_FALSE(PathExists(WorkFile(f))) << f;
  EXPECT_TRUE(std::filesystem::is_empty(download_.path()));  // no local copy
  for (const auto& e : std::filesystem::directory_iterator(work_.path()))
    EXPECT_NE(e.path().filename().string().rfind("MYBBS", 0), 0u) << e.path();
}

TEST_F(MailPromptTest, SwapModeRunErrorGoesOnAsAfterAGoodTransfer) {
  Flags().RemoteActive = true;
  Flags().SwapMode = true;
  Config().ProtocolDownloadCommands[0] = "false %F";  // run directly: RunResult 1
  ::testing::internal::CaptureStderr();
  const std::string out = Download("\r\rN");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Dos error #1"), std::string::npos) << err;
  EXPECT_EQ(out.find("Dos error"), std::string::npos);  // never to the caller
  EXPECT_EQ(out.find("Unsuccessful"), std::string::npos);
  EXPECT_NE(out.find("Update lastread pointers?"), std::string::npos);
  EXPECT_EQ(StoredSequence(), 2);  // saved as after a good transfer
}

TEST_F(MailPromptTest, FailedTransferWithLogoffEndsTheCall) {
  Flags().RemoteActive = true;
  Config().ProtocolDownloadCommands[0] = "false %F";
  ChildOutcome child = RunInChild([&] {
    Download("\rG");
    return 7;  // not reached: the call ends with exit code 0
  });
  ASSERT_TRUE(child.Exited) << child.Err;
  EXPECT_EQ(child.ExitCode, 0) << child.Err;
  EXPECT_EQ(StoredSequence(), 2);  // the settings are saved on the way out
  EXPECT_FALSE(PathExists(WorkFile("MYBBS2.QWK")));
  EXPECT_TRUE(PathExists(WorkFile("MESSAGES.DAT")));  // not matched by the mask
}

}  // namespace
}  // namespace owlgate::testing
