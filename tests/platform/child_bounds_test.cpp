// An outside program runs bounded: in a session of its own, stopped with
// its whole process group past its time bound or when the watch says so,
// fed no more than its budget from the caller's line, and held to a size
// for everything it writes into a directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::PathExists;
using owlgate::testing::ReadFileBytes;
using owlgate::testing::SocketPair;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;
using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Running (a zombie waiting for a reaper no longer runs).
bool Alive(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(") ");
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// The host lets a child have a mount namespace (root, or user namespaces).
bool HostGivesMountNamespaces() {
  TempDir dir;
  ChildStdio io;
  io.QuotaDirectory = dir.path();
  io.QuotaBytes = 1 << 20;
  return RunProgram({"/bin/true"}, io).QuotaByKernel;
}

// No controlling terminal, a process group of its own: a prompt on
// /dev/tty fails at once instead of waiting on the operator's console.
TEST(ChildBoundsTest, AProgramHasNoControllingTerminalAndAGroupOfItsOwn) {
  TempDir dir;
  ChildStdio io;
  io.Out = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const ChildResult r = RunProgram(
      {"/bin/sh", "-c", "ps -o sid=,pgid=,ppid= -p $$; exec 3</dev/tty && echo tty"}, io);
  close(io.Out);
  EXPECT_TRUE(r.Started);
  EXPECT_NE(r.ExitCode, 0);
  const std::string out = ReadFileBytes(dir.File("out"));
  EXPECT_EQ(out.find("tty"), std::string::npos) << out;
  long sid = 0, pgid = 0, ppid = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld %ld", &sid, &pgid, &ppid), 3) << out;
  // The session and its one group are led by the program's keeper, its
  // parent, not by the door.
  EXPECT_EQ(pgid, sid);
  EXPECT_EQ(ppid, sid);
  EXPECT_NE(sid, static_cast<long>(getsid(0)));
  EXPECT_NE(ppid, static_cast<long>(getpid()));
}

// A door killed outright (SIGKILL: no exit hook runs) takes its program's
// whole group with it, so nothing of a dead call goes on writing into the
// node's area; the program's own exit code still reaches a living door.
TEST(ChildBoundsTest, AProgramGoesWithItsDoorAndItsExitCodeReachesALivingOne) {
  ChildStdio quiet;
  quiet.In = OpenNullInput();
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "exit 7"}, quiet).ExitCode, 7);
  const ChildResult signalled = RunProgram({"/bin/sh", "-c", "kill -TERM $$"}, quiet);
  EXPECT_EQ(signalled.Termination, 1);
  EXPECT_EQ(signalled.Signal, SIGTERM);
  close(quiet.In);

  for (const bool quota : {false, true}) {
    SCOPED_TRACE(quota ? "in a quota" : "kept");
    TempDir dir;
    const std::string pids = dir.File("pids");
    const pid_t door = fork();
    ASSERT_GE(door, 0);
    if (door == 0) {
      ChildStdio io;
      if (quota) {
        io.QuotaDirectory = dir.File("area");
        mkdir(io.QuotaDirectory.c_str(), 0700);
        io.QuotaBytes = 1 << 20;
      }
      // The shell and a descendant of its own, as an archiver run through
      // the command processor is.
      RunProgram({"/bin/sh", "-c", "sleep 30 & echo $$ $! > " + pids + "; wait"}, io);
      _exit(0);
    }
    const auto start = SteadyClock::now();
    while (ReadFileBytes(pids).find('\n') == std::string::npos && SecondsSince(start) < 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    long shell = 0, sleeper = 0;
    ASSERT_EQ(std::sscanf(ReadFileBytes(pids).c_str(), "%ld %ld", &shell, &sleeper), 2);
    ASSERT_TRUE(Alive(static_cast<pid_t>(sleeper)));
    kill(door, SIGKILL);
    waitpid(door, nullptr, 0);
    const auto killed = SteadyClock::now();
    while ((Alive(static_cast<pid_t>(shell)) || Alive(static_cast<pid_t>(sleeper))) &&
           SecondsSince(killed) < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Alive(static_cast<pid_t>(shell)));
    EXPECT_FALSE(Alive(static_cast<pid_t>(sleeper)));
    EXPECT_LT(SecondsSince(killed), 2.0);
  }
}

// Past its bound, or when the watch asks, the whole group goes, a
// descendant that ignores SIGTERM included; a descendant left behind by a
// program that ended by itself goes too.
TEST(ChildBoundsTest, AStopEndsTheWholeProcessGroup) {
  struct Case {
    const char* What;
    double TimeLimit;
    bool WatchStops;
    const char* Script;
    ChildStop Stop;
  } cases[] = {
      {"time bound", 1, false, "trap '' TERM; sleep 60 & echo $! > pid; wait",
       ChildStop::kTimeBound},
      {"watch", 0, true, "sleep 60 & echo $! > pid; wait", ChildStop::kWatch},
      {"left behind", 0, false, "sleep 60 & echo $! > pid", ChildStop::kNone},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ChildStdio io;
    io.Directory = dir.path();
    io.TimeLimitSeconds = c.TimeLimit;
    int calls = 0;
    if (c.WatchStops) {
      io.Watch = [&](const ChildProgress& p) {
        ++calls;
        return p.Seconds >= 0.5;
      };
    }
    const SteadyClock::time_point start = SteadyClock::now();
    const ChildResult r = RunProgram({"/bin/sh", "-c", c.Script}, io);
    const double took = SecondsSince(start);
    EXPECT_EQ(r.Stopped, c.Stop) << c.What;
    EXPECT_LT(took, 4) << c.What;
    if (c.Stop != ChildStop::kNone) {
      EXPECT_EQ(r.Termination, 1) << c.What;
    }
    if (c.WatchStops) {
      EXPECT_GE(calls, 3) << c.What;
    }
    const pid_t left = static_cast<pid_t>(std::atol(ReadFileBytes(dir.File("pid")).c_str()));
    ASSERT_GT(left, 0) << c.What;
    for (int i = 0; i < 100 && Alive(left); ++i) usleep(10000);
    EXPECT_FALSE(Alive(left)) << c.What << ": pid " << left;
  }
}

// The caller's line relayed: both ways, counted, every byte up to the
// budget handed on, and the program stopped before one past it.
TEST(ChildBoundsTest, TheRelayedLineCarriesBothWaysAndHoldsTheBudget) {
  TempDir dir;
  SocketPair line;
  ChildStdio io;
  io.Directory = dir.path();
  io.RelayLineIn = line.door();
  io.RelayLineOut = line.door();
  io.FromLineBudget = 100000;
  io.TimeLimitSeconds = 10;
  std::string greeting;
  int64_t got_before_more = -1;
  std::thread caller([&] {
    greeting = line.PeerReceive(5, 5000);
    line.PeerSend(std::string(100000, 'z'));
    for (int i = 0; i < 200; ++i) {
      struct stat st;
      if (stat(dir.File("got").c_str(), &st) == 0 && st.st_size == 100000) {
        got_before_more = st.st_size;
        break;
      }
      usleep(10000);
    }
    for (int i = 0; i < 10; ++i)
      if (!line.PeerSend(std::string(50000, 'y'))) break;
  });
  const ChildResult r = RunProgram({"/bin/sh", "-c", "printf 'ready'; cat > got"}, io);
  line.CloseDoor();  // the caller's sends past the budget fail now
  caller.join();
  EXPECT_EQ(greeting, "ready");
  EXPECT_EQ(got_before_more, 100000);
  EXPECT_EQ(r.Stopped, ChildStop::kLineBudget);
  EXPECT_EQ(r.Progress.ToLine, 5);
  EXPECT_GT(r.Progress.FromLine, 100000);
  EXPECT_EQ(ReadFileBytes(dir.File("got")), std::string(100000, 'z'));
}

// A hang-up on the relayed line is seen while the program runs.
TEST(ChildBoundsTest, AHangUpOnTheRelayedLineReachesTheWatch) {
  SocketPair line;
  ChildStdio io;
  io.RelayLineIn = line.door();
  io.RelayLineOut = line.door();
  io.Watch = [](const ChildProgress& p) { return p.LineHungUp; };
  std::thread caller([&] {
    usleep(300000);
    line.ClosePeer();
  });
  const SteadyClock::time_point start = SteadyClock::now();
  const ChildResult r = RunProgram({"/bin/sleep", "30"}, io);
  caller.join();
  EXPECT_EQ(r.Stopped, ChildStop::kWatch);
  EXPECT_TRUE(r.Progress.LineHungUp);
  EXPECT_LT(SecondsSince(start), 3);
}

// The last line a program printed for the operator, control bytes gone.
TEST(ChildBoundsTest, TheLastLineForTheOperatorIsKept) {
  ChildStdio io;
  io.Err = kFilteredOperatorScreen;
  const ChildResult r =
      RunProgram({"/bin/sh", "-c",
                  "echo first >&2; printf 'rb:\\033[2JSecurity Violation\\n\\n' >&2; exit 127"},
                 io);
  EXPECT_EQ(r.ExitCode, 127);
  EXPECT_EQ(r.LastLine, "rb:[2JSecurity Violation");
}

// Whatever a program writes into the bounded directory, the kernel holds
// it to the bound: many files each under any per-file bound fill the
// bound and no more, and nothing reaches the real directory. Within the
// bound, the top level's regular files come out; links, subdirectories
// and the kept directory's own content stay as they were.
TEST(ChildBoundsTest, TheBoundedDirectoryHoldsWhatTheProgramWritesToItsSize) {
  if (!HostGivesMountNamespaces())
    GTEST_SKIP() << "needs a mount namespace (root, or user namespaces on this host)";
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("KEEP").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileBytes(dir.File("KEEP/PACKET"), "packet"));
  struct statvfs before;
  ASSERT_EQ(statvfs(dir.path().c_str(), &before), 0);
  ChildStdio io;
  io.QuotaDirectory = dir.path();
  io.QuotaBytes = 1 << 20;
  io.QuotaKeep = "KEEP";
  ChildResult r = RunProgram({"/bin/sh", "-c",
                              "cd \"$0\" && cat KEEP/PACKET > COPY && for n in 1 2 3 4 5 6 7 8; do "
                              "head -c 300000 /dev/zero > F$n || exit 9; done; echo x > KEEP/NEW",
                              dir.path()},
                             io);
  EXPECT_TRUE(r.QuotaByKernel);
  EXPECT_TRUE(r.QuotaReached);
  EXPECT_EQ(r.ExitCode, 9);
  for (const char* name : {"COPY", "F1", "F4"}) EXPECT_FALSE(PathExists(dir.File(name))) << name;
  EXPECT_EQ(ReadFileBytes(dir.File("KEEP/PACKET")), "packet");

  r = RunProgram({"/bin/sh", "-c",
                  "cd \"$0\" && cat KEEP/PACKET > COPY && head -c 5000 /dev/zero > F1 && "
                  "ln -s /etc/passwd LINK && mkdir SUB && echo s > SUB/S && "
                  "(echo x > KEEP/NEW || echo refused > REFUSED)",
                  dir.path()},
                 io);
  EXPECT_TRUE(r.QuotaByKernel);
  EXPECT_FALSE(r.QuotaReached);
  EXPECT_EQ(r.CopyOutError, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("COPY")), "packet");
  EXPECT_EQ(ReadFileBytes(dir.File("F1")).size(), 5000u);
  EXPECT_EQ(ReadFileBytes(dir.File("REFUSED")), "refused\n");
  for (const char* name : {"LINK", "SUB", "KEEP/NEW"})
    EXPECT_FALSE(PathExists(dir.File(name))) << name;
}

}  // namespace
}  // namespace owlgate::platform
