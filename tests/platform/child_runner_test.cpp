// The shared child-process helper that the end-to-end suites rely on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "support/test_util.h"

namespace owlgate::testing {
namespace {

TEST(RunChildTest, EnvironmentDirectoryInputAndPassedDescriptors) {
  TempDir dir;
  SocketPair sp;
  int fd = sp.door();
  // Set in the parent first, so that "gone" in the output proves the removal and not just a
  // missing variable.
  ScopedEnv drop("OWLGATE_TEST_DROP", "set");
  ChildOptions o;
  o.Argv = {"/bin/sh", "-c",
            "pwd; echo \"$A-${OWLGATE_TEST_DROP:-gone}\"; cat; echo line >&" + std::to_string(fd) +
                "; echo err >&2; exit 5"};
  o.EnvAdd = {"A=1"};
  o.EnvRemove = {"OWLGATE_TEST_DROP"};
  o.Cwd = dir.path();
  o.StdinBytes = "typed\n";
  // The descriptor must stay open under the same number, because that number is written into the
  // shell command.
  o.PassFds = {fd};
  ChildOutcome r = RunChild(o);
  ASSERT_TRUE(r.Started);
  EXPECT_TRUE(r.Exited);
  EXPECT_EQ(r.ExitCode, 5);
  // cat returns only at the end of its input, so this also shows that standard input is closed
  // after StdinBytes.
  EXPECT_EQ(r.Out, dir.path() + "\n1-gone\ntyped\n");
  EXPECT_EQ(r.Err, "err\n");
  EXPECT_EQ(sp.PeerReceive(5, 1000), "line\n");
}

TEST(RunChildTest, TimeLimitKillsAndSignalsAreReported) {
  ChildOptions o;
  o.Argv = {"/bin/sleep", "30"};
  o.TimeLimitSeconds = 0.3;
  ChildOutcome r = RunChild(o);
  EXPECT_TRUE(r.TimedOut);
  // A child ended by a signal has no exit code, so Exited is false and Signal tells the cause.
  EXPECT_FALSE(r.Exited);
  EXPECT_EQ(r.Signal, SIGKILL);
  o.Argv = {"/bin/sh", "-c", "kill -TERM $$"};
  // The limit is raised well above what the script needs, so only its own TERM signal can end it.
  o.TimeLimitSeconds = 10;
  r = RunChild(o);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Signal, SIGTERM);
}

}  // namespace
}  // namespace owlgate::testing
