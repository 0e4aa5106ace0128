// A packet that meets a write error while it is built (a full disk, EIO,
// EDQUOT, EFBIG, injected at each of the build's writes in turn): the
// caller is told in one line why it could not be made, the work area is
// emptied, one log line and one operator line name the file, nothing moves,
// and the next download goes through.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "bbsdata/system_config.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/settings_file.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/mail_fixture.h"
#include "download/mail_prompt.h"
#include "download/packet_state.h"
#include "download/scan.h"
#include "platform/console.h"
#include "platform/fault_injection.h"
#include "platform/keyboard.h"

namespace owlgate::testing {
namespace {

using platform::Fault;
using platform::FileOp;

class PacketFaultTest : public MailFixture {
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
    c.ReaderFiles = {"WELCOME", "", "", "", ""};
    cwd_ = std::make_unique<ScopedChdir>(door_.path());
    ASSERT_TRUE(WriteFileBytes(door_.File("WELCOME"), std::string(3000, 'w')));
    SystemConfig cfg;
    cfg.Version = 250;
    cfg.NodeNumber = 1;
    cfg.NodeCount = 1;
    cfg.ConnectRateIndex = 8;
    cfg.MinutesLeft = 60;
    ASSERT_EQ(WriteSystemConfigFile("CONFIG.SL2", cfg), 0);
    ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig));
    LoadUserSettings(bbs_.Caller);
    // Enough text that each packet file is flushed more than once.
    const std::vector<std::string> long_text(60, std::string(70, 't'));
    for (const char* name : {"GENERAL", "TECH"}) {
      FakeBase& base = AddSubboard(name);
      for (int n = 1; n <= 40; ++n) base.Add(n, "Bob", n % 5 == 0 ? bbs_.Caller : "All", long_text);
    }
  }
  void TearDown() override {
    platform::ClearFaults();
    CloseBbsFiles();
    cwd_.reset();
    platform::SetKeyboard(nullptr);
    MailFixture::TearDown();
  }

  void UseFormat(uint8_t type) {
    Settings().PacketType = type;
    type_ = static_cast<PacketType>(type);
  }

  struct Run {
    std::string Screen;    // what the caller received
    std::string Operator;  // standard error
  };
  // D at the main menu: the scan, then the prompt with `keys`.
  Run Download(const std::string& keys) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    platform::SetConsoleMode(platform::ConsoleMode::kRaw);
    NewCycle(type_);
    ScanNewMail(cycle());
    keys_.Push(keys);
    MailCommandPrompt(cycle());
    platform::ConsoleRefresh();
    platform::SetConsoleMode(platform::ConsoleMode::kNone);
    Run r;
    r.Operator = ::testing::internal::GetCapturedStderr();
    r.Screen = ::testing::internal::GetCapturedStdout();
    return r;
  }

  std::vector<std::string> WorkEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_.path()))
      names.push_back(e.path().filename().string());
    return names;
  }

  std::string LastLogLine() {
    std::string log = ReadFileBytes(door_.File("OWLGATE.LOG"));
    if (log.size() >= 2) log.resize(log.size() - 2);
    return log.substr(log.rfind("\r\n") == std::string::npos ? 0 : log.rfind("\r\n") + 2);
  }

  PacketType type_ = kPacketBlueWave;  // the format D builds (UseFormat)
  platform::ScriptedKeyboard keys_;
  TempDir door_;
  TempDir download_;
  std::unique_ptr<ScopedChdir> cwd_;
};

struct ErrorCase {
  int Err;
  const char* Words;  // the reason as the caller, the log and the sysop read it
};

TEST_F(PacketFaultTest, AWriteErrorAtAnyWriteOfTheBuildMakesNoPacketAndMovesNothing) {
  for (const uint8_t type : {kPacketQwk, kPacketBlueWave}) {
    SCOPED_TRACE(type == kPacketQwk ? "QWK" : "Blue Wave");
    UseFormat(type);
    Config().LogEnabled = false;
    // How many writes a whole build makes, up to the Select screen (A there
    // moves nothing either).
    platform::StartCountingFileOps();
    Run counted = Download("\rA");
    const uint64_t writes = platform::FileOpCalls(FileOp::kWrite);
    platform::ClearFaults();
    ASSERT_NE(counted.Screen.find("Your choice:"), std::string::npos) << counted.Screen;
    ASSERT_GE(writes, 6u);
    Config().LogEnabled = true;

    const UserSettings before = Settings();
    const std::string stored = ReadFileBytes(door_.File("OWLGATE.USR"));
    std::vector<ErrorCase> errors = {{ENOSPC, "disk full"}};
    for (uint64_t k = 1; k <= writes; ++k) {
      // Every other error at the first write and the last.
      if (k == 1 || k == writes)
        errors = {{ENOSPC, "disk full"},
                  {EDQUOT, "disk full"},
                  {EFBIG, "disk full"},
                  {EIO, "access denied"}};
      else
        errors = {{ENOSPC, "disk full"}};
      for (const ErrorCase& e : errors) {
        SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes) + ", errno " +
                     std::to_string(e.Err));
        platform::InjectFault(Fault{FileOp::kWrite, k, e.Err});
        const Run r = Download("\rk");
        platform::ClearFaults();
        const std::string line = " Your mail packet could not be made: " + std::string(e.Words) +
                                 " on the BBS. Press any key.";
        EXPECT_NE(r.Screen.find(line), std::string::npos) << r.Screen;
        EXPECT_EQ(r.Screen.find("Your choice:"), std::string::npos);
        EXPECT_TRUE(keys_.AtEnd() || !keys_.KeyReady());  // the key was waited for
        EXPECT_TRUE(WorkEntries().empty()) << WorkEntries().front();
        // Nothing moved: counter and day in memory and on disk, pointers.
        EXPECT_EQ(Settings().PacketSequence, before.PacketSequence);
        EXPECT_EQ(Settings().LastPacketDay, before.LastPacketDay);
        EXPECT_EQ(ReadFileBytes(door_.File("OWLGATE.USR")), stored);
        EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 0);
        EXPECT_EQ(bbs_.Bases["TECH"].Lastread, 0);
        EXPECT_FALSE(PacketFailed(cycle().Packet));
        // One log line and one operator line: the file, its host path, why.
        const std::string log = LastLogLine();
        const std::string head = "Node 1: Packet not made: ";
        const std::string tail = "; work area emptied.";
        const size_t from = log.find(head);
        ASSERT_NE(from, std::string::npos) << log;
        ASSERT_EQ(log.substr(log.size() - tail.size()), tail) << log;
        const std::string what =
            log.substr(from + head.size(), log.size() - tail.size() - from - head.size());
        EXPECT_EQ(what.find(std::string(e.Words) + " writing " + work_.path() + "/"), 0u) << what;
        EXPECT_NE(what.find(" (" + work_.path() + "/"), std::string::npos) << what;
        EXPECT_EQ(r.Operator, "owlgate: packet not made: " + what + "\n");
      }
    }
    // With the disk well again the same download goes through.
    const Run good = Download("\r\rY");
    EXPECT_NE(good.Screen.find("Update lastread pointers?"), std::string::npos) << good.Screen;
    EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 40);
    EXPECT_EQ(Settings().PacketSequence, before.PacketSequence % 9 + 1);
    for (auto& [name, base] : bbs_.Bases) base.Lastread = 0;
    CallerTable().Scanned = false;
    std::filesystem::remove_all(download_.path());
    std::filesystem::create_directory(download_.path());
  }
}

TEST_F(PacketFaultTest, APacketFileThatCannotBeCreatedIsTheSameFault) {
  UseFormat(kPacketQwk);
  Config().LogEnabled = true;
  platform::InjectFault(Fault{FileOp::kOpen, 1, ENOSPC});  // MESSAGES.DAT
  const Run r = Download("\rk");
  platform::ClearFaults();
  EXPECT_NE(r.Screen.find(" Your mail packet could not be made: disk full on the BBS."),
            std::string::npos)
      << r.Screen;
  EXPECT_EQ(r.Operator, "owlgate: packet not made: disk full writing " + work_.path() +
                            "/MESSAGES.DAT (" + work_.path() + "/MESSAGES.DAT)\n");
  EXPECT_TRUE(WorkEntries().empty());
}

TEST_F(PacketFaultTest, APacketThatCannotBeCopiedForTheLocalCallerMovesNothing) {
  UseFormat(kPacketBlueWave);
  Config().LogEnabled = false;
  platform::StartCountingFileOps();
  ASSERT_NE(Download("\rA").Screen.find("Your choice:"), std::string::npos);
  const uint64_t build_writes = platform::FileOpCalls(FileOp::kWrite);
  platform::ClearFaults();
  const std::string stored = ReadFileBytes(door_.File("OWLGATE.USR"));
  // The first write after the build is the copy into LocalDownloadDir.
  platform::InjectFault(Fault{FileOp::kWrite, build_writes + 1, ENOSPC});
  const Run r = Download("\r\rk");
  platform::ClearFaults();
  EXPECT_NE(r.Screen.find(" The packet could not be copied: disk full. Press any key."),
            std::string::npos)
      << r.Screen;
  EXPECT_EQ(r.Screen.find("Update lastread pointers?"), std::string::npos);
  EXPECT_NE(r.Operator.find("not copied: disk full writing "), std::string::npos) << r.Operator;
  EXPECT_TRUE(std::filesystem::is_empty(download_.path()));  // no packet cut short left there
  EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 0);
  EXPECT_EQ(ReadFileBytes(door_.File("OWLGATE.USR")), stored);
  // The disk well again, the same download goes through.
  Download("\r\rY");
  EXPECT_FALSE(std::filesystem::is_empty(download_.path()));
  EXPECT_EQ(bbs_.Bases["GENERAL"].Lastread, 40);
}

}  // namespace
}  // namespace owlgate::testing
