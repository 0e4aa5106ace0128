// The node launcher as a process: what it writes into the node's
// CONFIG.SL2 for a call and after it, the environment the door starts
// with, how it claims nodes when several start at once, and how it
// refuses what cannot work. A script stands in for the door where the
// test needs to see what the door was handed; the ssh suite runs the real
// door through the real OpenSSH.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "e2e_launcher/launcher_fixture.h"
#include "support/door_runner.h"

namespace owlgate::testing {
namespace {

// The line a caller sees when no node of the pool can be claimed; the tests below pair it with
// exit code 69.
constexpr char kBusyLine[] = "All offline-mail nodes are busy; please call again in a few minutes.";
// The caller's line for a refused name or a broken setup. It gives no reason: the reason goes to
// the log or to standard error.
constexpr char kSorryLine[] = "Sorry, the offline mail door cannot run right now.";

// Turns the output of env, as the script door saved it, into a map. A line is cut at its first
// '=', so "A=b=c" gives A the value "b=c"; a line without '=' is dropped, and a last line without
// a newline still counts.
std::map<std::string, std::string> EnvFile(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return out;
}

// Polls every 10 ms. The condition is tried before the clock is looked at, so one that already
// holds succeeds whatever the time limit. The steady clock keeps a change of the system time from
// stretching or cutting the wait.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One call: the variables and options the launcher gets, then the Ansi, Charset and Minutes
// expected to come out of them. Env is added to an environment from which StartLauncher has
// removed the terminal and locale variables.
struct FieldCase {
  const char* Name;
  std::vector<std::string> Env;
  std::vector<std::string> Options;
  int Ansi;
  const char* Charset;
  int Minutes;
};

// Compares three states of node 1's CONFIG.SL2: before the call, the copy the script door takes
// while it runs, and after the launcher has ended. The file of node 2 has to stay the same byte
// for byte.
TEST_F(LauncherTest, CallerFieldsAreWrittenForTheCallAndSetIdleAfterIt) {
  MakePool(2);
  // The locale cases fix the order LC_ALL, LC_CTYPE, LANG: with LC_ALL=POSIX and LANG=en_US.UTF-8
  // the result is cp437. An option beats what the environment says, and without --minutes the call
  // gets 60.
  const std::vector<FieldCase> cases = {
      {"xterm, UTF-8 locale", {"TERM=xterm-256color", "LANG=en_US.UTF-8"}, {}, 1, "utf-8", 60},
      {"dumb terminal, C locale", {"TERM=dumb", "LANG=C"}, {}, 0, "cp437", 60},
      {"no TERM (ssh -T), LC_ALL says UTF-8", {"LC_ALL=C.UTF-8", "LANG=C"}, {}, 0, "utf-8", 60},
      {"LC_ALL wins over LANG",
       {"TERM=vt100", "LC_ALL=POSIX", "LANG=en_US.UTF-8"},
       {},
       1,
       "cp437",
       60},
      {"LC_CTYPE before LANG",
       {"TERM=screen", "LC_CTYPE=de_DE.utf8", "LANG=C"},
       {},
       1,
       "utf-8",
       60},
      {"a TERM nobody knows", {"TERM=hal9000", "LANG=C"}, {}, 0, "cp437", 60},
      {"--ansi and --charset override",
       {"TERM=dumb", "LANG=C"},
       {"--ansi", "--charset", "utf-8"},
       1,
       "utf-8",
       60},
      {"--no-ansi, --charset cp437, --minutes 5",
       {"TERM=xterm", "LANG=C.UTF-8"},
       {"--no-ansi", "--charset=cp437", "--minutes", "5"},
       0,
       "cp437",
       5},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Taken afresh for each case, because the call before it may have changed the caller fields.
    const std::string before = NodeConfig(1);
    const std::string other_before = NodeConfig(2);
    std::string received;
    // The name is matched without regard to case; the record is Alex's.
    ASSERT_EQ(RunLauncher(LauncherArgs("aLEX moreno", 1, 2, c.Options), "exit0", received, c.Env),
              0)
        << Stderr();
    EXPECT_NE(received.find("door on NODE1\r\n"), std::string::npos) << received;

    // The script copies the file before it does anything that can end it, so this is what a real
    // door would have read at its start.
    const std::string during = ReadFileBytes(Capture.File("during.1"));
    const std::set<size_t> allowed = CallerFieldOffsets();
    // A byte that differs outside the caller's fields fails with its offset, so a launcher that
    // rewrote other settings of the node would show up here.
    for (size_t off : DifferingOffsets(before, during)) EXPECT_TRUE(allowed.count(off)) << off;
    const NodeFields f = FieldsOf(during);
    EXPECT_EQ(f.CallerRecord, kAlexMoreno);
    EXPECT_EQ(f.RemoteA, 1);
    EXPECT_EQ(f.RemoteB, 1);
    EXPECT_EQ(f.RateIndex, 9);
    EXPECT_EQ(f.Ansi, c.Ansi);
    EXPECT_EQ(f.Minutes, c.Minutes);
    EXPECT_EQ(f.Port, 0);
    EXPECT_EQ(f.FixedRate, 0);

    // Not const, because operator[] inserts: a variable the door was not given reads as empty text
    // and fails its comparison.
    auto env = EnvFile(ReadFileBytes(Capture.File("env.1")));
    EXPECT_EQ(env["SLBBS"], "NODE1");
    EXPECT_EQ(env["OWLGATE_LINE"], "stdio");
    EXPECT_EQ(env["OWLGATE_CHARSET"], c.Charset);

    const std::string after = NodeConfig(1);
    // The file need not return to its exact bytes from before the call; it may differ, but again
    // just within the caller's fields.
    for (size_t off : DifferingOffsets(before, after)) EXPECT_TRUE(allowed.count(off)) << off;
    const NodeFields idle = FieldsOf(after);
    EXPECT_EQ(idle.CallerRecord, 0);
    // One sum stands for five checks: as long as no field is negative, zero means that all five
    // are zero.
    EXPECT_EQ(idle.RemoteA + idle.RemoteB + idle.Ansi + idle.Minutes + idle.RateIndex, 0);
    EXPECT_EQ(NodeConfig(2), other_before);  // the node not taken
  }
  // The log has the name as the user record spells it, although the launcher was given "aLEX
  // moreno".
  const std::string log = Log();
  EXPECT_NE(log.find("Node 1: owlgate-node: Alex Moreno from local"), std::string::npos) << log;
  EXPECT_NE(
      log.find("Node 1: owlgate-node: call of Alex Moreno ended: the door exited with code 0"),
      std::string::npos)
      << log;
}

// One way for the door to end: Mode picks the script's behaviour, ExitCode is what the launcher
// itself must exit with, and Logged is the end of its log line.
struct EndCase {
  const char* Mode;
  bool SendHangup;  // SIGHUP to the launcher while the door runs
  int ExitCode;
  const char* Logged;
};

// The launcher hands on the door's own exit code, turns a door killed by a signal into 128 plus
// its number, and passes a hang-up on to the door. In all three cases the caller is cleared from
// the node and the claim is given back.
TEST_F(LauncherTest, TheDoorsEndIsTheLaunchersAndTheNodeIsSetIdleHoweverItEnds) {
  MakePool(1);
  // For "kill" the code is 128 + 9 = 137. For "hup" the script exits with 3 from its trap and with
  // 9 if its sleep runs out, so 3 proves that the signal reached the door through the launcher.
  const std::vector<EndCase> cases = {
      {"exit7", false, 7, "the door exited with code 7"},
      {"kill", false, 128 + SIGKILL, "the door was ended by signal 9"},
      {"hup", true, 3,
       "the door exited with code 3 after signal 1 (hang-up or stop) was passed on"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    // A pid.1 left by the case before would end the wait below at once, before this door has
    // started.
    std::remove(Capture.File("pid.1").c_str());
    BackgroundProcess p;
    ASSERT_TRUE(StartLauncher(p, LauncherArgs("Lee Park", 1, 1), c.Mode));
    // The script writes pid.1 after its copy of CONFIG.SL2, so once it exists during.1 belongs to
    // this call.
    ASSERT_TRUE(WaitFor([&] { return PathExists(Capture.File("pid.1")); }, 10)) << Stderr();
    // pid.1 appears before the script gets to its trap; a SIGHUP in that gap would end the shell
    // by the signal instead of with code 3.
    if (c.SendHangup) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the trap is set
      p.Kill(SIGHUP);
    }
    ASSERT_TRUE(p.Wait(15));
    // The launcher must exit normally even when its door was killed: 137 is its exit code, not a
    // signal of its own.
    EXPECT_TRUE(p.exited());
    EXPECT_EQ(p.exit_code(), c.ExitCode);
    EXPECT_EQ(FieldsOf(ReadFileBytes(Capture.File("during.1"))).CallerRecord, kLeePark);
    EXPECT_EQ(FieldsOf(NodeConfig(1)).CallerRecord, 0);
    EXPECT_EQ(FieldsOf(NodeConfig(1)).RemoteA, 0);
    EXPECT_FALSE(NodeClaimed(NodeDir(1)));
    EXPECT_NE(Log().find(std::string("call of Lee Park ended: ") + c.Logged), std::string::npos)
        << Log();
  }
}

// Seven launchers compete for three nodes, so three get a door and four are turned away. The
// rounds repeat on the same pool, which also shows that the nodes can be claimed again.
TEST_F(LauncherTest, LaunchersStartedTogetherNeverShareANodeAndTheRestHearTheBusyLine) {
  MakePool(3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Without this the pid files of an earlier round would satisfy the check that three different
    // nodes are in use.
    for (int n = 1; n <= 3; ++n) std::remove(Capture.File("pid." + std::to_string(n)).c_str());
    std::vector<std::unique_ptr<BackgroundProcess>> callers;
    // All seven are started before any answer is read. A door in "wait" mode keeps its node until
    // its line brings input or closes, so no node comes free during the count and the number of
    // busy callers is exact.
    for (int i = 0; i < 7; ++i) {
      callers.push_back(std::make_unique<BackgroundProcess>());
      ASSERT_TRUE(StartLauncher(*callers.back(), LauncherArgs("Sam Ito", 1, 3), "wait"));
    }
    int busy = 0;
    std::vector<BackgroundProcess*> on_line;
    for (auto& c : callers) {
      // The first line decides: the busy line or the door's greeting. A launcher that says nothing
      // in time falls to the else branch and fails there.
      const std::string seen = ReadUntil(c->line(), "\r\n", 10000);
      if (seen.find(kBusyLine) != std::string::npos) {
        ASSERT_TRUE(c->Wait(10));
        EXPECT_EQ(c->exit_code(), 69);
        ++busy;
      } else {
        EXPECT_NE(seen.find("door on NODE"), std::string::npos) << seen;
        on_line.push_back(c.get());
      }
    }
    EXPECT_EQ(busy, 4);
    ASSERT_EQ(on_line.size(), 3u);
    // Three doors, on three different nodes, each node claimed and holding
    // the caller.
    for (int n = 1; n <= 3; ++n) {
      EXPECT_TRUE(PathExists(Capture.File("pid." + std::to_string(n)))) << n;
      EXPECT_TRUE(NodeClaimed(NodeDir(n))) << n;
      EXPECT_EQ(FieldsOf(NodeConfig(n)).CallerRecord, kSamIto) << n;
    }
    // One line of input ends the script's read, and it exits with 0. All doors are told before the
    // first is waited for, so they end side by side.
    for (BackgroundProcess* c : on_line) SendAll(c->line(), "bye\n");
    for (BackgroundProcess* c : on_line) {
      ASSERT_TRUE(c->Wait(10));
      EXPECT_EQ(c->exit_code(), 0);
    }
    // The next round needs all three nodes free again.
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(NodeClaimed(NodeDir(n))) << n;
  }
}

// SIGKILL cannot be caught, so the launcher gets no chance to set its node idle. The claim must
// therefore last as long as the door and not just as long as the launcher.
TEST_F(LauncherTest, AKilledLauncherLeavesItsNodeClaimedUntilItsDoorEnds) {
  MakePool(1);
  BackgroundProcess first;
  ASSERT_TRUE(StartLauncher(first, LauncherArgs("Robin Hale", 1, 1), "wait"));
  // The greeting proves that the door is running; a kill before that could leave no door to hold
  // the claim.
  ASSERT_NE(ReadUntil(first.line(), "\r\n").find("door on NODE1"), std::string::npos);
  first.Kill(SIGKILL);
  ASSERT_TRUE(first.Wait(5));
  // The door still runs on node 1: nobody else may take it.
  EXPECT_TRUE(NodeClaimed(NodeDir(1)));
  std::string received;
  // The pool has one node, so a node still claimed means the busy line and 69.
  EXPECT_EQ(RunLauncher(LauncherArgs("Sam Ito", 1, 1), "exit0", received), 69);
  EXPECT_NE(received.find(kBusyLine), std::string::npos);
  // The door ends (its caller hangs up): the kernel gives the claim back.
  first.CloseLine();
  // The script's read ends when the line closes, but the door takes a moment to exit, so the claim
  // is polled.
  ASSERT_TRUE(WaitFor([&] { return !NodeClaimed(NodeDir(1)); }, 5));
  EXPECT_EQ(RunLauncher(LauncherArgs("Sam Ito", 1, 1), "exit0", received), 0);
  // The killed launcher left Robin Hale in the node's file; the next call has to write its own
  // caller over that.
  EXPECT_EQ(FieldsOf(ReadFileBytes(Capture.File("during.1"))).CallerRecord, kSamIto);
}

// Another program of the BBS holding the node's record lock: the launcher
// waits for it before it writes, and writes once it is given back.
TEST_F(LauncherTest, TheCallerIsWrittenOnlyUnderTheRecordsRegionLock) {
  MakePool(1);
  const std::string config = NodeDir(1) + "/CONFIG.SL2";
  const std::string before = NodeConfig(1);
  const int fd = open(config.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Zeroed in full because the F_OFD commands demand that l_pid be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  // The whole length of CONFIG.SL2, bytes 0 to 6857. F_OFD_SETLK does not wait, so the assertion
  // proves that the test holds the lock before the launcher starts.
  fl.l_len = 6858;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  BackgroundProcess p;
  ASSERT_TRUE(StartLauncher(p, LauncherArgs("Lee Park", 1, 1), "exit0"));
  // Long enough for a launcher that ignored the lock to write and start its door. After it the
  // launcher must still be running, the file unchanged and no door started.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(p.Wait(0));
  EXPECT_EQ(NodeConfig(1), before);
  EXPECT_FALSE(PathExists(Capture.File("pid.1")));
  fl.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  close(fd);
  ASSERT_TRUE(p.Wait(20));
  EXPECT_EQ(p.exit_code(), 0) << Stderr();
  EXPECT_EQ(FieldsOf(ReadFileBytes(Capture.File("during.1"))).CallerRecord, kLeePark);
}

// An unknown name ends with 67 before a door starts. The caller gets the plain sorry line, while
// the full reason with the name and path is for the operator.
TEST_F(LauncherTest, AnUnknownNameIsRefusedAndNoConfigurationChanges) {
  MakePool(2);
  struct Case {
    const char* Name;
    std::vector<std::string> Env;
    bool OperatorSeesIt;
  };
  const std::vector<Case> cases = {
      {"on a terminal of the sysop", {}, true},
      // Under ssh standard error goes back to the caller: the operator's
      // text stays off it, and the log has it.
      {"under ssh", {"SSH_CONNECTION=127.0.0.1 5 127.0.0.1 22"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::remove(Capture.File("stderr").c_str());
    const std::string one = NodeConfig(1), two = NodeConfig(2);
    std::string received;
    EXPECT_EQ(RunLauncher(LauncherArgs("Nobody Here", 1, 2), "exit0", received, c.Env), 67);
    EXPECT_NE(received.find(kSorryLine), std::string::npos) << received;
    EXPECT_EQ(received.find("door on"), std::string::npos);
    EXPECT_EQ(NodeConfig(1), one);
    EXPECT_EQ(NodeConfig(2), two);
    EXPECT_FALSE(PathExists(Capture.File("during.1")));
    const std::string expected =
        "DATA\\USER.SL2 (" + Pool().path() + "/DATA/USER.SL2): no user \"Nobody Here\"";
    // Compares two truth values, so under ssh the test fails if the operator's text does appear on
    // standard error.
    EXPECT_EQ(Stderr().find(expected) != std::string::npos, c.OperatorSeesIt) << Stderr();
    EXPECT_NE(Log().find(expected), std::string::npos) << Log();
  }
}

// One broken setup. Break damages a fresh pool and is null where the arguments alone cause the
// trouble.
struct SetupCase {
  const char* Name;
  std::function<void(LauncherTest&)> Break;
  // The launcher's words (the pool's, with the script door, when empty);
  // "@" stands for the pool's directory here and in Message.
  std::vector<std::string> Args;
  int ExitCode;
  std::string Message;  // in the operator's line, after "owlgate-node: "
};

// Puts the pool's directory in place of each "@". The search goes on after the inserted text, so
// an "@" in the path itself is not replaced again: with "/tmp/p", "@/CONFIG.OWG" becomes
// "/tmp/p/CONFIG.OWG" and the search resumes at index 6.
std::string WithPool(std::string text, const std::string& pool) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + pool.size()))
    text.replace(at, 1, pool);
  return text;
}

TEST_F(LauncherTest, SetupProblemsAreNamedWithTheirHostPathAndNothingIsWritten) {
  // The sizes sit one past the limit: an extra "x" makes 6858 bytes 6859, and 60 letters plus the
  // node's digit make a directory name of 61 characters. A bad setup ends with 78, a door that
  // cannot be started with 71.
  const std::vector<SetupCase> cases = {
      {"a CONFIG.SL2 in the door directory",
       [](LauncherTest& t) { WriteFileBytes(t.Pool().File("CONFIG.SL2"), t.NodeConfig(1)); },
       {},
       78,
       "CONFIG.SL2 (@/CONFIG.SL2): the door directory holds a system configuration"},
      {"a node directory that is missing",
       nullptr,
       {"--bbs", "@", "--nodes", "3", "--user", "Sam Ito"},
       78,
       "NODE3\\OWLNODE.LCK (@/NODE3/OWLNODE.LCK): cannot claim the node"},
      {"another node's CONFIG.SL2",
       [](LauncherTest& t) { WriteFileBytes(t.NodeDir(1) + "/CONFIG.SL2", t.NodeConfig(2)); },
       {},
       78,
       "CONFIG.SL2 (@/NODE1/CONFIG.SL2): holds node 2, not node 1"},
      {"a CONFIG.SL2 of the wrong size",
       [](LauncherTest& t) { WriteFileBytes(t.NodeDir(1) + "/CONFIG.SL2", t.NodeConfig(1) + "x"); },
       {},
       78,
       "CONFIG.SL2 (@/NODE1/CONFIG.SL2): cannot use the system configuration: it is 6859 bytes "
       "long, not 6858"},
      {"no CONFIG.OWG",
       [](LauncherTest& t) { std::remove(t.Pool().File("CONFIG.OWG").c_str()); },
       {},
       78,
       "CONFIG.OWG (@/CONFIG.OWG): cannot open the door configuration"},
      {"no door",
       nullptr,
       {"--bbs", "@", "--nodes", "1-2", "--user", "Sam Ito", "--door", "@/no-such-door"},
       71,
       "door @/no-such-door: not found or not executable"},
      {"a node directory too long for SLBBS",
       nullptr,
       {"--bbs", "@", "--nodes", "1-2", "--user", "Sam Ito", "--node-dir",
        std::string(60, 'd') + "%N"},
       78,
       "--node-dir " + std::string(60, 'd') +
           "2: longer than the 60 characters the door "
           "takes in SLBBS"},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakePool(2);  // each case breaks a pool of its own
    if (c.Break) c.Break(*this);
    // Read after Break, so the damaged files are the state the launcher must leave as it is.
    const std::string one = NodeConfig(1), two = NodeConfig(2);
    std::remove(Capture.File("stderr").c_str());
    std::vector<std::string> args = LauncherArgs("Sam Ito", 1, 2);
    if (!c.Args.empty()) {
      args.clear();
      for (const std::string& a : c.Args) args.push_back(WithPool(a, Pool().path()));
      // The case that expects 71 names its own missing door; the other cases with words of their
      // own still need the script door.
      if (c.ExitCode != 71) args.insert(args.end(), {"--door", ScriptDoor()});
    }
    std::string received;
    EXPECT_EQ(RunLauncher(args, "exit0", received), c.ExitCode) << Stderr();
    EXPECT_NE(Stderr().find("owlgate-node: " + WithPool(c.Message, Pool().path())),
              std::string::npos)
        << Stderr();
    EXPECT_NE(received.find(kSorryLine), std::string::npos) << received;
    EXPECT_EQ(received.find("door on"), std::string::npos);
    EXPECT_EQ(NodeConfig(1), one);
    EXPECT_EQ(NodeConfig(2), two);
  }
}

// The name is looked up by the account that runs the launcher. The first map shows that comments,
// other accounts, blanks and a carriage return are coped with, and that the first of two lines for
// one account wins: Alex Moreno, not Lee Park.
TEST_F(LauncherTest, TheNameComesFromTheSysopsMapOfAccounts) {
  MakePool(1);
  const std::string account = AccountOfTest();
  ASSERT_FALSE(account.empty());
  struct Case {
    std::string Map;
    int ExitCode;
    int Record;
  };
  const std::vector<Case> cases = {
      {"# callers\nsomeone = Robin Hale\n  " + account + "  =  alex moreno \r\n" + account +
           " = Lee Park\n",
       0, kAlexMoreno},
      {"someone = Robin Hale\n", 78, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Map);
    // Removed so that the file's presence or absence below tells about this case alone.
    std::remove(Capture.File("during.1").c_str());
    WriteFileBytes(Capture.File("callers.map"), c.Map);
    std::string received;
    // Written out because LauncherArgs always gives --user, which the launcher does not accept
    // together with --user-map.
    EXPECT_EQ(RunLauncher({"--bbs", Pool().path(), "--nodes", "1", "--user-map",
                           Capture.File("callers.map"), "--door", ScriptDoor()},
                          "exit0", received),
              c.ExitCode)
        << Stderr();
    if (c.Record != 0) {
      EXPECT_EQ(FieldsOf(ReadFileBytes(Capture.File("during.1"))).CallerRecord, c.Record);
    } else {
      EXPECT_FALSE(PathExists(Capture.File("during.1")));
      EXPECT_NE(Stderr().find("no line maps the account \"" + account + "\""), std::string::npos);
    }
  }
}

struct UsageCase {
  std::vector<std::string> Args;
  int ExitCode;
  const char* Output;  // on standard output (0) or standard error (otherwise)
};

// No pool is made here, so these answers cannot depend on a BBS directory. The bad values include
// 26 characters where 25 are allowed, an escape character in the name, a range that runs backwards
// and an option whose value is missing.
TEST_F(LauncherTest, ItsWordsAreCheckedBeforeAnythingRuns) {
  const std::vector<UsageCase> cases = {
      {{"--help"}, 0, "Usage: owlgate-node --nodes A-B"},
      {{"--version"}, 0, "owlgate-node 1.00"},
      {{}, 64, "exactly one of --user and --user-map"},
      {{"--nodes", "1-2"}, 64, "exactly one of --user and --user-map"},
      {{"--user", "Sam Ito"}, 64, "give the pool of nodes with --nodes A-B"},
      {{"--user", "Sam Ito", "--user-map", "m", "--nodes", "1"}, 64, "exactly one of"},
      {{"--user", std::string(26, 'x'), "--nodes", "1"}, 64, "1 to 25 printable characters"},
      {{"--user", "Sam\x1B[2JIto", "--nodes", "1"}, 64, "1 to 25 printable characters"},
      {{"--user", "Sam Ito", "--nodes", "3-1"}, 64, "--nodes takes a node N or a range A-B"},
      {{"--user", "Sam Ito", "--nodes", "0-2"}, 64, "--nodes takes"},
      {{"--user", "Sam Ito", "--nodes", "1", "--minutes", "0"}, 64, "--minutes takes"},
      {{"--user", "Sam Ito", "--nodes", "1", "--charset", "latin1"}, 64, "--charset takes"},
      {{"--user", "Sam Ito", "--nodes", "1", "--node-dir", "NODE"}, 64, "must hold %N"},
      {{"--user", "Sam Ito", "--nodes", "1", "--colour"}, 64, "unknown word \"--colour\""},
      {{"--user", "Sam Ito", "--nodes"}, 64, "--nodes needs a value"},
  };
  for (const UsageCase& c : cases) {
    ChildOptions o;
    o.Argv = {OWLGATE_NODE_BIN};
    o.Argv.insert(o.Argv.end(), c.Args.begin(), c.Args.end());
    const ChildOutcome r = RunChild(o);
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Output;
    // Help and version belong on standard output, a refusal on standard error.
    EXPECT_NE((c.ExitCode == 0 ? r.Out : r.Err).find(c.Output), std::string::npos)
        << r.Out << r.Err;
  }
}

}  // namespace
}  // namespace owlgate::testing
