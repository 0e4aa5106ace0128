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
  ScopedEnv drop("OWLGATE_TEST_DROP", "set");
  ChildOptions o;
  o.argv = {"/bin/sh", "-c",
            "pwd; echo \"$A-${OWLGATE_TEST_DROP:-gone}\"; cat; echo line >&" + std::to_string(fd) +
                "; echo err >&2; exit 5"};
  o.env_add = {"A=1"};
  o.env_remove = {"OWLGATE_TEST_DROP"};
  o.cwd = dir.path();
  o.stdin_bytes = "typed\n";
  o.pass_fds = {fd};
  ChildOutcome r = RunChild(o);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, dir.path() + "\n1-gone\ntyped\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(sp.PeerReceive(5, 1000), "line\n");
}

TEST(RunChildTest, TimeLimitKillsAndSignalsAreReported) {
  ChildOptions o;
  o.argv = {"/bin/sleep", "30"};
  o.time_limit_seconds = 0.3;
  ChildOutcome r = RunChild(o);
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGKILL);
  o.argv = {"/bin/sh", "-c", "kill -TERM $$"};
  o.time_limit_seconds = 10;
  r = RunChild(o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGTERM);
}

}  // namespace
}  // namespace owlgate::testing
