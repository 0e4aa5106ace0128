#include "platform/exit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ChildOutcome;
using owlgate::testing::RunInChild;

// Writes just the first byte of s, straight to descriptor 1, so no buffered output has to be
// flushed on the way out.
void Say(const char* s) {
  ssize_t n = write(1, s, 1);
  (void)n;
}

TEST(ExitTest, HooksRunNewestFirstAndEachOnlyOnce) {
  ChildOutcome o = RunInChild([] {
    AddExitHook([] { Say("1"); });
    // A hook that stops the program itself (a file error while closing):
    // the hooks still left run, and none runs twice.
    AddExitHook([] {
      Say("2");
      Terminate(7);
    });
    int removed = AddExitHook([] { Say("x"); });
    AddExitHook([] { Say("3"); });
    RemoveExitHook(removed);
    Terminate(0);
  });
  ASSERT_TRUE(o.Exited);
  EXPECT_EQ(o.Out, "321");
  // The 7 from the nested Terminate replaces the 0 that began the shutdown, and hook "1" still
  // runs after it.
  EXPECT_EQ(o.ExitCode, 7);
}

TEST(ExitTest, RuntimeStopReportsOnStandardErrorAndExitsWithTheNumber) {
  ChildOutcome o = RunInChild([] {
    AddExitHook([] { Say("h"); });
    RuntimeStop(103);
  });
  ASSERT_TRUE(o.Exited);
  EXPECT_EQ(o.ExitCode, 103);
  EXPECT_EQ(o.Err, "Runtime error 103\n");
  EXPECT_EQ(o.Out, "h");
}

TEST(ExitTest, StopOnErrorGoesOnAfterSuccessAndStopsOnAnError) {
  struct Case {
    int Error;
    int Answer;  // a failure that is an answer (0: none, the plain check)
    int ExitCode;
    const char* Err;
    // "h": the hook ran; "g": the code after the check ran; "t" / "f": the
    // check with an answer returned true (ok) / false (the answer).
    const char* Out;
  };
  const Case cases[] = {
      {0, 0, 0, "", "gh"},
      {5, 0, 5, "Runtime error 5\n", "h"},
      {101, 0, 101, "Runtime error 101\n", "h"},
      {0, kDosReadPastEnd, 0, "", "tgh"},
      {kDosReadPastEnd, kDosReadPastEnd, 0, "", "fgh"},
      {kDosFileNotFound, kDosFileNotFound, 0, "", "fgh"},
      {kDosAccessDenied, kDosFileNotFound, 5, "Runtime error 5\n", "h"},
      {kDosReadPastEnd, 0, 100, "Runtime error 100\n", "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error);
    ChildOutcome o = RunInChild([&c] {
      AddExitHook([] { Say("h"); });
      if (c.Answer == 0) {
        StopOnError(DosStatus(c.Error));
      } else {
        Say(StopOnError(DosStatus(c.Error), static_cast<DosError>(c.Answer)) ? "t" : "f");
      }
      Say("g");
      Terminate(0);
    });
    ASSERT_TRUE(o.Exited);
    EXPECT_EQ(o.ExitCode, c.ExitCode);
    EXPECT_EQ(o.Err, c.Err);
    EXPECT_EQ(o.Out, c.Out);
  }
}

TEST(ExitTest, HangupAndTerminateSignalsAreNotedAndPipeSignalsIgnored) {
  for (int sig : {SIGHUP, SIGTERM}) {
    ChildOutcome o = RunInChild([sig] {
      InstallSignalHandlers();
      if (HangupSignalled()) return 1;
      // The default action for SIGPIPE would kill the child before the next line.
      raise(SIGPIPE);
      raise(sig);
      return HangupSignalled() ? 0 : 2;
    });
    EXPECT_TRUE(o.Exited) << "killed by signal " << o.Signal;
    EXPECT_EQ(o.ExitCode, 0);
  }
}

TEST(ExitTest, HangupSignalInterruptsABlockedWait) {
  ChildOutcome o = RunInChild(
      [] {
        InstallSignalHandlers();
        alarm(0);
        pid_t self = getpid();
        if (fork() == 0) {
          usleep(100000);
          kill(self, SIGTERM);
          _exit(0);
        }
        char c;
        int fds[2];
        // Both pipe ends stay open here, so the read can't return at end of file.
        if (pipe(fds) != 0) return 3;
        ssize_t n = read(fds[0], &c, 1);  // nothing ever comes: only EINTR ends it
        return (n < 0 && errno == EINTR && HangupSignalled()) ? 0 : 1;
      },
      5);
  EXPECT_FALSE(o.TimedOut);
  EXPECT_EQ(o.ExitCode, 0);
}

}  // namespace
}  // namespace owlgate::platform
