// The node launcher's door child: its exit code and signal, a stop request
// passed on to it, a child that ignores one killed after the grace time,
// and the one descriptor it inherits.
#include "platform/supervised_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace owlgate::platform {
namespace {

std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

struct Case {
  const char* Name;
  std::string Script;
  int RaiseAfterMs;  // SIGHUP to this process while the child runs; -1: none
  int GraceSeconds;
  bool Exited;
  int ExitCode;
  int Signal;
  int Forwarded;
  bool Killed;
};

TEST(SupervisedChildTest, EndsAsTheChildEndsAndPassesAHangUpOn) {
  const std::vector<Case> cases = {
      {"exit code", "exit 7", -1, 10, true, 7, 0, 0, false},
      {"ended by a signal", "kill -TERM $$", -1, 10, false, 0, SIGTERM, 0, false},
      {"hang-up passed on", "trap 'kill $s; exit 5' HUP; sleep 5 & s=$!; wait $s; exit 9", 200, 10,
       true, 5, 0, SIGHUP, false},
      {"hang-up ignored: killed after the grace time", "trap '' HUP; exec sleep 30", 200, 1, false,
       0, SIGKILL, SIGHUP, true},
  };
  // Another test of this binary may have installed a handler of its own:
  // the child's supervision must give back whatever was there.
  struct sigaction before {};
  sigaction(SIGHUP, nullptr, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SupervisedChildOptions o;
    o.Argv = {"/bin/sh", "-c", c.Script};
    o.Env = OwnEnvironment();
    o.GraceSeconds = c.GraceSeconds;
    std::thread raiser;
    if (c.RaiseAfterMs >= 0) {
      raiser = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.RaiseAfterMs));
        kill(getpid(), SIGHUP);
      });
    }
    const auto start = std::chrono::steady_clock::now();
    const SupervisedChildEnd end = RunSupervisedChild(o);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (raiser.joinable()) raiser.join();
    EXPECT_TRUE(end.Started);
    EXPECT_EQ(end.Exited, c.Exited);
    EXPECT_EQ(end.ExitCode, c.ExitCode);
    EXPECT_EQ(end.Signal, c.Signal);
    EXPECT_EQ(end.Forwarded, c.Forwarded);
    EXPECT_EQ(end.Killed, c.Killed);
    EXPECT_LT(took, c.GraceSeconds + 4.0);
  }
  // The dispositions are the test's own again.
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler);
}

TEST(SupervisedChildTest, TheChildInheritsOnlyTheKeptDescriptorAndStartFailuresAreReported) {
  int kept[2], other[2];
  ASSERT_EQ(pipe2(kept, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(other, O_CLOEXEC), 0);
  SupervisedChildOptions o;
  const std::string k = std::to_string(kept[1]), x = std::to_string(other[1]);
  o.Argv = {"/bin/sh", "-c",
            "test -e /proc/self/fd/" + k + " || exit 1; test -e /proc/self/fd/" + x +
                " && exit 2; exit 0"};
  o.Env = OwnEnvironment();
  o.KeepFd = kept[1];
  const SupervisedChildEnd end = RunSupervisedChild(o);
  EXPECT_TRUE(end.Exited);
  EXPECT_EQ(end.ExitCode, 0);
  // The launcher's own descriptor stays close-on-exec.
  EXPECT_NE(fcntl(kept[1], F_GETFD) & FD_CLOEXEC, 0);
  for (int fd : {kept[0], kept[1], other[0], other[1]}) close(fd);

  o.Argv = {"/no/such/door"};
  const SupervisedChildEnd missing = RunSupervisedChild(o);
  EXPECT_FALSE(missing.Started);
  EXPECT_EQ(missing.StartErrno, ENOENT);
}

}  // namespace
}  // namespace owlgate::platform
