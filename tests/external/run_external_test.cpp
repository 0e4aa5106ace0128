#include "external/run_external.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/door_flags.h"
#include "external/program_search.h"
#include "platform/line.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::ReadFileBytes;
using testing::RunInChild;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::SocketPair;
using testing::TempDir;
using testing::WriteFileBytes;

class RunExternalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Flags();
    ForgetCommandProcessor();
    // Writes its arguments, one per line, next to itself.
    ASSERT_TRUE(WriteFileBytes(
        dir_.File("ARGS"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/ARGS.TXT\"\n"));
    ASSERT_EQ(::chmod(dir_.File("ARGS").c_str(), 0755), 0);
  }
  void TearDown() override {
    Flags() = saved_;
    platform::GetCallerLine().Close();
    ForgetCommandProcessor();
  }
  DoorFlags saved_;
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  ScopedEnv comspec_{"COMSPEC", std::nullopt};
  ScopedEnv no_c_{"OWLGATE_DRIVE_C", std::nullopt};
};

TEST_F(RunExternalTest, ArchiversNeverTalkToTheCallerOrReadTheKeyboard) {
  for (bool swap : {false, true}) {
    ASSERT_TRUE(WriteFileBytes(dir_.File("ARC"), "#!/bin/sh\ncat\necho printed\nexit 4\n"));
    ASSERT_EQ(::chmod(dir_.File("ARC").c_str(), 0755), 0);
    testing::ChildOutcome outcome = RunInChild(
        [&]() {
          Flags().SwapMode = swap;
          RunResult result = RunExternal(dir_.File("ARC"), ProgramKind::kArchiver);
          uint16_t exit_code = ExitCodeOfLastRun();
          // Through the processor the start succeeded; directly the exit
          // code is the result.
          return (swap ? result == 4 : result == 0) && exit_code == 4 ? 0 : 1;
        },
        30, std::string("typed keys\n"));
    EXPECT_EQ(outcome.ExitCode, 0) << "swap " << swap;
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(outcome.Err, "printed\n");
  }
}

TEST_F(RunExternalTest, TransferProgramsGetTheCallersLine) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("XFER"),
                             "#!/bin/sh\nprintf 'ZMODEM'\nread reply\n"
                             "printf '%s' \"$reply\" > \"$(dirname \"$0\")/REPLY.TXT\"\n"));
  ASSERT_EQ(::chmod(dir_.File("XFER").c_str(), 0755), 0);
  for (bool swap : {false, true}) {
    SocketPair line;
    platform::GetCallerLine().Adopt(line.door());
    Flags().RemoteActive = true;
    Flags().SwapMode = swap;
    ASSERT_TRUE(line.PeerSend("ack\n"));
    EXPECT_EQ(RunExternal(dir_.File("XFER"), ProgramKind::kTransfer), 0);
    EXPECT_EQ(ExitCodeOfLastRun(), 0);
    EXPECT_EQ(line.PeerReceive(6, 2000), "ZMODEM") << "swap " << swap;
    EXPECT_EQ(ReadFileBytes(dir_.File("REPLY.TXT")), "ack");
    platform::GetCallerLine().Close();
  }
}

TEST_F(RunExternalTest, OnlyTheDirectExecutorCutsArgumentsTo99) {
  std::string args(120, 'a');
  Flags().SwapMode = false;
  EXPECT_EQ(RunExternal(dir_.File("ARGS") + " " + args, ProgramKind::kArchiver), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), args + "\n");
  Flags().SwapMode = true;
  EXPECT_EQ(RunExternal(dir_.File("ARGS") + " " + args, ProgramKind::kArchiver), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), args.substr(0, 99) + "\n");
}

TEST_F(RunExternalTest, DirectCommandsSkipLeadingBlanksAndNeverStartABareShell) {
  Flags().SwapMode = true;
  EXPECT_EQ(RunExternal("  \t" + dir_.File("ARGS") + " -o x.zip", ProgramKind::kArchiver), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), "-o\nx.zip\n");
  EXPECT_EQ(RunExternal("   ", ProgramKind::kTransfer), 0x0200);
  EXPECT_EQ(RunExternal("", ProgramKind::kTransfer), 0x0200);
}

// An archiver names the caller's files in its messages; a transfer program
// prints what the caller sent. The operator's screen gets the text, and
// CP437 art, but no control sequence.
TEST_F(RunExternalTest, ProgramMessagesReachTheOperatorWithoutControlBytes) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("NOISY"),
                             "#!/bin/sh\nprintf 'inflating: \\033]0;owned\\007\\033[2J\\304\\315'\n"
                             "printf ' x.txt\\r\\n\\010\\033[31mred\\r50%%\\r' >&2\n"));
  ASSERT_EQ(::chmod(dir_.File("NOISY").c_str(), 0755), 0);
  for (ProgramKind kind : {ProgramKind::kArchiver, ProgramKind::kTransfer}) {
    for (bool swap : {false, true}) {
      testing::ChildOutcome outcome = RunInChild([&]() {
        Flags().SwapMode = swap;
        return RunExternal(dir_.File("NOISY"), kind);
      });
      EXPECT_EQ(outcome.ExitCode, 0);
      EXPECT_EQ(outcome.Err, "inflating: ]0;owned[2J\xC4\xCD x.txt\n[31mred\n50%\n")
          << "swap " << swap;
    }
  }
}

TEST_F(RunExternalTest, AProgramRunsInItsPlaceAndWritesNoFilePastTheBound) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("WRITER"),
                             "#!/bin/sh\npwd > WHERE\nhead -c 5000 /dev/zero > BIG\n"));
  ASSERT_EQ(::chmod(dir_.File("WRITER").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir_.File("INTO").c_str(), 0755), 0);
  for (bool swap : {false, true}) {
    Flags().SwapMode = swap;
    RunExternal(dir_.File("WRITER"), ProgramKind::kTransfer, {"INTO/", 1000});
    EXPECT_EQ(ReadFileBytes(dir_.File("INTO/WHERE")), dir_.File("INTO") + "\n") << swap;
    EXPECT_EQ(ReadFileBytes(dir_.File("INTO/BIG")).size(), 1000u) << swap;
    EXPECT_FALSE(testing::PathExists(dir_.File("WHERE")));
  }
  EXPECT_EQ(RunExternal(dir_.File("WRITER"), ProgramKind::kArchiver, {"NO/SUCH/"}), 0x0303);
  Flags().SwapMode = false;
  EXPECT_EQ(RunExternal(dir_.File("WRITER"), ProgramKind::kArchiver, {"NO/SUCH/"}), 3);
}

TEST_F(RunExternalTest, CommandProcessorThatCannotStartGivesItsDosError) {
  ScopedEnv comspec("COMSPEC", dir_.File("NO/SUCH/SHELL"));
  EXPECT_EQ(RunThroughComspec("true", ProgramKind::kArchiver), 2);
  Flags().SwapMode = false;
  EXPECT_EQ(RunExternal("true", ProgramKind::kArchiver), 2);
}

TEST(ReportRunErrorTest, WritesOnlyToTheOperatorAsASigned16BitNumber) {
  struct Case {
    int Code;
    const char* Text;
  } cases[] = {{1, "Dos error #1\n"}, {0x0200, "Dos error #512\n"}, {0xFFFF, "Dos error #-1\n"}};
  for (const Case& c : cases) {
    testing::ChildOutcome outcome = RunInChild([&]() {
      ReportRunError(c.Code);
      return 0;
    });
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(outcome.Err, c.Text);
  }
}

}  // namespace
}  // namespace owlgate
