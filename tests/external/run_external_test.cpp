/*
 * Runs small shell scripts, written into a temporary directory, through RunExternal and checks the
 * result code, the exit code and what reached the caller's line or the operator's stderr. Many
 * cases are run twice, with Flags().SwapMode off for the command processor and on for a direct
 * start, because the two modes encode the same event differently. Flags, the caller line and the
 * remembered command processor outlive a single test, so the fixture resets them around each one.
 * Checks of raw stdout and stderr run in a child process or under gtest's stderr capture. The
 * later fixture adds session limits and timing, for programs that have to be stopped.
 */
#include "external/run_external.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "common/door_flags.h"
#include "external/program_search.h"
#include "platform/line.h"
#include "support/test_util.h"
#include "terminal/session_limits.h"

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
  // The members below are built before this runs, so COMSPEC and the working directory are already
  // overridden when the remembered processor is dropped.
  void SetUp() override {
    saved_ = Flags();
    ForgetCommandProcessor();
    // Writes its arguments, one per line, next to itself.
    ASSERT_TRUE(WriteFileBytes(
        dir_.File("ARGS"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/ARGS.TXT\"\n"));
    ASSERT_EQ(::chmod(dir_.File("ARGS").c_str(), 0755), 0);
  }
  // Flags() hands out a reference to shared state, so a test may set SwapMode or RemoteActive
  // freely and leave the undoing to this.
  void TearDown() override {
    Flags() = saved_;
    platform::GetCallerLine().Close();
    ForgetCommandProcessor();
  }
  DoorFlags saved_;
  // Must stay declared before cd_, which is initialised from its path. Destruction runs in
  // reverse, so the working directory is left before the directory object goes.
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  ScopedEnv comspec_{"COMSPEC", std::nullopt};
  ScopedEnv no_c_{"OWLGATE_DRIVE_C", std::nullopt};
};

TEST_F(RunExternalTest, ArchiversNeverTalkToTheCallerOrReadTheKeyboard) {
  for (bool swap : {false, true}) {
    // The cat would copy anything it could read from standard input into the output ahead of
    // "printed", which is how a leak of the keyboard would show.
    ASSERT_TRUE(WriteFileBytes(dir_.File("ARC"), "#!/bin/sh\ncat\necho printed\nexit 4\n"));
    ASSERT_EQ(::chmod(dir_.File("ARC").c_str(), 0755), 0);
    // The child's own standard input holds "typed keys". The lambda's 0 or 1 becomes its exit
    // code, so a wrong result is told apart from wrong output.
    testing::ChildOutcome outcome = RunInChild(
        [&]() {
          Flags().SwapMode = swap;
          const RunResult result = RunExternal(dir_.File("ARC"), ProgramKind::kArchiver);
          // Through the processor the start succeeded; directly the exit
          // code is the result.
          return (swap ? result.Code() == 4 : result.Code() == 0) && result.ExitCode == 4 ? 0 : 1;
        },
        30, std::string("typed keys\n"));
    EXPECT_EQ(outcome.ExitCode, 0) << "swap " << swap;
    // The script echoes to its standard output, yet the text has to come out on stderr: nothing of
    // an archiver may go where the caller could see it.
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
    // Each mode gets a fresh pair, so bytes left over from the first run can't satisfy the second.
    SocketPair line;
    platform::GetCallerLine().Adopt(line.door());
    Flags().RemoteActive = true;
    Flags().SwapMode = swap;
    // Sent before the run because RunExternal returns only after the program ends, and the
    // script's read waits for a full line. The read strips the newline, so the file holds "ack".
    ASSERT_TRUE(line.PeerSend("ack\n"));
    const RunResult result = RunExternal(dir_.File("XFER"), ProgramKind::kTransfer);
    EXPECT_EQ(result.Code(), 0);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(line.PeerReceive(6, 2000), "ZMODEM") << "swap " << swap;
    EXPECT_EQ(ReadFileBytes(dir_.File("REPLY.TXT")), "ack");
    platform::GetCallerLine().Close();
  }
}

TEST_F(RunExternalTest, OnlyTheDirectExecutorCutsArgumentsTo99) {
  // Longer than the cut: the processor passes all 120 characters, the direct start the first 99.
  // The program's path and the blank after it don't count towards the 99. The script truncates
  // ARGS.TXT on each run, so the second check can't see the first run's text.
  std::string args(120, 'a');
  Flags().SwapMode = false;
  EXPECT_EQ(RunExternal(dir_.File("ARGS") + " " + args, ProgramKind::kArchiver).Code(), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), args + "\n");
  Flags().SwapMode = true;
  EXPECT_EQ(RunExternal(dir_.File("ARGS") + " " + args, ProgramKind::kArchiver).Code(), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), args.substr(0, 99) + "\n");
}

TEST_F(RunExternalTest, DirectCommandsSkipLeadingBlanksAndNeverStartABareShell) {
  Flags().SwapMode = true;
  EXPECT_EQ(RunExternal("  \t" + dir_.File("ARGS") + " -o x.zip", ProgramKind::kArchiver).Code(),
            0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), "-o\nx.zip\n");
  // A command with nothing in it gives the same code as a program that isn't found: 2 in the high
  // byte, 0 in the low one.
  EXPECT_EQ(RunExternal("   ", ProgramKind::kTransfer).Code(), 0x0200);
  EXPECT_EQ(RunExternal("", ProgramKind::kTransfer).Code(), 0x0200);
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
        return RunExternal(dir_.File("NOISY"), kind).Code();
      });
      EXPECT_EQ(outcome.ExitCode, 0);
      // ESC, BEL and backspace are dropped, but the printable rest of their sequences stays, as in
      // "]0;owned". CR LF becomes one newline and a lone CR becomes a newline too, so "red\r50%\r"
      // gives two lines. The bytes C4 and CD pass unchanged.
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
    // The place is relative to the current directory and the second value bounds a file's size in
    // bytes: of the 5000 written to BIG, 1000 remain. The result is ignored because it depends on
    // how the script's tools take the refused write.
    Flags().SwapMode = swap;
    (void)RunExternal(dir_.File("WRITER"), ProgramKind::kTransfer, {"INTO/", 1000});
    EXPECT_EQ(ReadFileBytes(dir_.File("INTO/WHERE")), dir_.File("INTO") + "\n") << swap;
    EXPECT_EQ(ReadFileBytes(dir_.File("INTO/BIG")).size(), 1000u) << swap;
    EXPECT_FALSE(testing::PathExists(dir_.File("WHERE")));
  }
  // SwapMode is still on from the loop's last round, so DOS error 3 (path not found) comes with 3
  // in the high byte as well. Through the processor, below, it's the bare 3.
  EXPECT_EQ(RunExternal(dir_.File("WRITER"), ProgramKind::kArchiver, {"NO/SUCH/", 0}).Code(),
            0x0303);
  Flags().SwapMode = false;
  EXPECT_EQ(RunExternal(dir_.File("WRITER"), ProgramKind::kArchiver, {"NO/SUCH/", 0}).Code(), 3);
}

TEST_F(RunExternalTest, CommandProcessorThatCannotStartGivesItsDosError) {
  // Shadows the fixture's own override and ends with the test body, before TearDown.
  ScopedEnv comspec("COMSPEC", dir_.File("NO/SUCH/SHELL"));
  EXPECT_EQ(RunThroughComspec("true", ProgramKind::kArchiver).StartError, 2);
  Flags().SwapMode = false;
  EXPECT_EQ(RunExternal("true", ProgramKind::kArchiver).Code(), 2);
}

// What a run saw, in both modes, from real programs: an exit code, a death
// by a signal, a program that is not there, a place that does not resolve.
// Through the command processor the result is the start and the
// processor's exit code stands for the program's; run directly the
// program's end is in the result too.
TEST_F(RunExternalTest, TheResultTellsWhatTheRunSaw) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("EXIT3"), "#!/bin/sh\nexit 3\n"));
  ASSERT_TRUE(WriteFileBytes(dir_.File("KILLED"), "#!/bin/sh\nkill -KILL $$\n"));
  for (const char* name : {"EXIT3", "KILLED"}) {
    ASSERT_EQ(::chmod(dir_.File(name).c_str(), 0755), 0);
  }
  const RunPlace nowhere("NO/SUCH/", 0);
  struct Case {
    const char* What;
    bool Swap;
    std::string Command;
    RunPlace Place;
    // Run directly, the high byte tells how the run ended and the low byte the exit code or error:
    // 0x0003 is a normal exit with 3, 0x0100 a signal. Through the processor it's 0 once the
    // processor itself started, whatever the program did.
    uint16_t Code;
    // A shell reports a signal as 128 plus its number, so KILL gives 137, and an unknown command
    // as 127. Run directly, both leave this at 0.
    uint16_t ExitCode;
    // About the program, not the processor: "nosuchprogram" through the processor has Code 0 and
    // still counts as not started.
    bool Started;
    int Signal;  // -1: a shell may run the program as a child or in its place
    bool Told;   // the operator got a line (otherwise the caller tells the code)
  } cases[] = {
      {"exit code", false, dir_.File("EXIT3"), {}, 0, 3, true, 0, true},
      {"exit code", true, dir_.File("EXIT3"), {}, 0x0003, 3, true, 0, true},
      {"signal", false, dir_.File("KILLED"), {}, 0, 128 + 9, true, -1, true},
      {"signal", true, dir_.File("KILLED"), {}, 0x0100, 0, true, 9, true},
      {"not found", false, "nosuchprogram", {}, 0, 127, false, 0, true},
      {"not found", true, "nosuchprogram", {}, 0x0200, 0, false, 0, true},
      {"no place", false, dir_.File("EXIT3"), nowhere, 3, 0, false, 0, true},
      {"no place", true, dir_.File("EXIT3"), nowhere, 0x0303, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.What) + (c.Swap ? ", run directly" : ", through the processor"));
    Flags().SwapMode = c.Swap;
    ::testing::internal::CaptureStderr();
    const RunResult r = RunExternal(c.Command, ProgramKind::kTransfer, c.Place);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.Code(), c.Code);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(r.Outcome.Started, c.Started);
    if (c.Signal >= 0) {
      EXPECT_EQ(r.Outcome.Signal, c.Signal);
    }
    EXPECT_EQ(r.Direct.Ran(), c.Swap && c.Started);
    // What went wrong is kept with the result, as the operator was told it.
    EXPECT_EQ(!r.Outcome.Problem.empty(), c.Told);
    if (c.Told) {
      EXPECT_NE(err.find(r.Outcome.Problem), std::string::npos) << err;
    }
  }
}

TEST(ReportRunErrorTest, WritesOnlyToTheOperatorAsASigned16BitNumber) {
  struct Case {
    // The low 16 bits are read as signed, so 0xFFFF prints as -1 while 0x0200 stays 512.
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

namespace owlgate {
namespace {

class BoundedRunTest : public RunExternalTest {
 protected:
  // The limits end first, while the caller's line that the base class closes is still in place.
  void TearDown() override {
    StopSessionLimits();
    RunExternalTest::TearDown();
  }
  // Returns the seconds the run took and hands the result back through the reference. The steady
  // clock keeps a change of system time out of the measure.
  double Run(std::string_view command, ProgramKind kind, RunResult& result) {
    const auto start = std::chrono::steady_clock::now();
    result = RunExternal(command, kind);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// 127 is "not found" only when the shell said so; a program's own 127 and
// a death by a signal are told as what they are, with the last line the
// program printed, and a signal is never an exit code of 0.
TEST_F(BoundedRunTest, ExitCodesAreToldAsTheyAre) {
  ASSERT_TRUE(
      WriteFileBytes(dir_.File("RB"), "#!/bin/sh\necho 'rb:Security Violation' >&2\nexit 127\n"));
  ASSERT_TRUE(WriteFileBytes(dir_.File("DIES"),
                             "#!/bin/sh\necho 'free(): double free' >&2\nkill -ABRT $$\n"));
  for (const char* name : {"RB", "DIES"}) ASSERT_EQ(::chmod(dir_.File(name).c_str(), 0755), 0);
  struct Case {
    std::string Command;
    bool Started;
    uint16_t ExitCode;
    // Looked for anywhere in the captured text, so a row may give only the part that matters.
    const char* Told;
  } cases[] = {
      {"nosuchxfer -q", false, 127,
       "owlgate: cannot start the transfer program \"nosuchxfer\" (command \"nosuchxfer -q\"): not "
       "found (the command processor's exit code 127)\n"},
      {dir_.File("RB") + " -q", true, 127, "\" ended with exit code 127: rb:Security Violation\n"},
      {dir_.File("DIES"), true, 134, "free(): double free"},
  };
  // SwapMode is off here, so DIES gives the shell's 128 + 6 = 134. The direct run after the loop
  // tells the same death as signal 6, with 1 in the high byte of the code.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const RunResult result = RunExternal(c.Command, ProgramKind::kTransfer);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.Outcome.Started, c.Started) << c.Command;
    EXPECT_EQ(result.ExitCode, c.ExitCode) << c.Command;
    EXPECT_NE(err.find(c.Told), std::string::npos) << c.Command << "\n" << err;
    if (c.Started) {
      EXPECT_EQ(err.find("cannot start"), std::string::npos) << err;
    }
  }
  Flags().SwapMode = true;
  ::testing::internal::CaptureStderr();
  const RunResult died = RunExternal(dir_.File("DIES"), ProgramKind::kTransfer);
  EXPECT_EQ(died.Code() >> 8, 1);
  EXPECT_EQ(died.Outcome.Signal, 6);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ended by signal 6: free(): double free"), std::string::npos) << err;
}

// Past OWLGATE_ARCHIVER_SECONDS an archiver is stopped; a transfer is
// stopped once the caller's time is up, and when it moves nothing for the
// idle bound.
TEST_F(BoundedRunTest, AProgramIsStoppedAtItsBounds) {
  SocketPair line;
  platform::GetCallerLine().Adopt(line.door());
  Flags().RemoteActive = true;
  // Bounds archivers alone: the "no progress" transfer runs under it too and must be stopped for a
  // different reason.
  ScopedEnv archiver_bound("OWLGATE_ARCHIVER_SECONDS", "1");
  struct Case {
    const char* What;
    ProgramKind Kind;
    // With 0 minutes the caller's time is already up when the transfer starts.
    uint16_t MinutesLeft;
    uint32_t IdleSeconds;
    RunStop Stop;
    const char* Told;
  } cases[] = {
      {"archiver bound", ProgramKind::kArchiver, 10, 0, RunStop::kTimeBound,
       "ran past its bound of 1 second and was stopped"},
      {"time up", ProgramKind::kTransfer, 0, 0, RunStop::kTimeUp,
       "was stopped: the caller's time ran out"},
      {"no progress", ProgramKind::kTransfer, 10, 1, RunStop::kNoProgress,
       "moved nothing for 1 second and was stopped"},
  };
  for (const Case& c : cases) {
    StartSessionLimits(c.MinutesLeft, c.IdleSeconds);
    ::testing::internal::CaptureStderr();
    // A transfer that says a little now and then, and never gets on.
    RunResult result;
    // The loop never ends by itself and is shell syntax, so it needs the command processor. It
    // prints every 0.2 seconds, well inside the idle bound of 1 second, so output alone must not
    // count as progress.
    const double took = Run("while :; do printf x; sleep 0.2; done", c.Kind, result);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.Outcome.Stop, c.Stop) << c.What;
    EXPECT_LT(took, 4) << c.What;
    // A stopped program must not look like one that finished well.
    EXPECT_NE(result.ExitCode, 0) << c.What;
    EXPECT_NE(err.find(c.Told), std::string::npos) << c.What << "\n" << err;
  }
  line.PeerReceiveAll(100);
}

TEST_F(BoundedRunTest, AMalformedArchiverBoundGetsOneLineAndTheDefault) {
  // Not a number, one below the range, one above it, and a number with text after it.
  for (const char* value : {"abc", "0", "86401", "5s"}) {
    ScopedEnv bound("OWLGATE_ARCHIVER_SECONDS", value);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ArchiverSecondsFromEnvironment(), kDefaultArchiverSeconds) << value;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "owlgate: OWLGATE_ARCHIVER_SECONDS must be 1 to 86400; using 300\n")
        << value;
    // Once for a value, not at every run.
    ::testing::internal::CaptureStderr();
    // The same value again stays silent, while the next one in the list is reported anew.
    EXPECT_EQ(ArchiverSecondsFromEnvironment(), kDefaultArchiverSeconds) << value;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << value;
  }
  ScopedEnv bound("OWLGATE_ARCHIVER_SECONDS", "45");
  EXPECT_EQ(ArchiverSecondsFromEnvironment(), 45u);
}

}  // namespace
}  // namespace owlgate
