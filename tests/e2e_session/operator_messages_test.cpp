// What the system operator and the caller are told when the door cannot
// run as set up: one clear line on standard error, a polite line for the
// caller, and the door's exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e_session/sample_bbs_fixture.h"

namespace owlgate::testing {
namespace {

// A line named in OWLGATE_LINE that cannot be used ends the door at once:
// it never falls back to a local session waiting on the local keyboard.
TEST(BadCallerLine, EndsAtOnceWithoutReadingTheLocalKeyboard) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  for (const char* line : {"fd:99", "/nonexistent/ttyS9", "bogus"}) {
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    // The keyboard holds a Q and stays open: a door that ran locally would
    // read it and quit with 0, or wait on it until the time limit.
    ASSERT_EQ(write(keys[1], "Q", 1), 1);
    DoorRunOptions o;
    o.bbs_dir = bbs.path();
    o.keys_fd = keys[0];
    o.env = {std::string("OWLGATE_LINE=") + line};
    o.time_limit_seconds = 10;
    const DoorRunResult r = RunDoor(o);
    EXPECT_FALSE(r.outcome.timed_out) << line;
    EXPECT_TRUE(r.outcome.exited) << line;
    EXPECT_NE(r.exit_code(), 0) << line;
    EXPECT_EQ(r.err().rfind("owlgate: OWLGATE_LINE", 0), 0u) << r.err();
    EXPECT_EQ(r.err().find('\n'), r.err().size() - 1) << "one line: " << r.err();
    EXPECT_EQ(r.out(), "") << line;
    char left = 0;
    ASSERT_EQ(fcntl(keys[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(read(keys[0], &left, 1), 1) << line << ": the local key was read";
    EXPECT_EQ(left, 'Q');
    close(keys[0]);
    close(keys[1]);
  }
  EXPECT_FALSE(PathExists(bbs.File("OWLGATE.USR")));
}

}  // namespace
}  // namespace owlgate::testing

namespace owlgate::testing {
namespace {

constexpr char kPolite[] =
    "Sorry, the offline mail door cannot run right now. The sysop has been told.";

struct SetupCase {
  const char* what;
  // Breaks the sample BBS in `dir`; returns extra environment entries.
  std::function<std::vector<std::string>(TempDir& dir)> spoil;
  std::string line;  // the operator's line, "$D" standing for the BBS directory
  std::string then;  // the door's own text that follows on standard error ("" none)
  int exit_code;
};

std::string Expand(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir);
  return text;
}

std::vector<std::string> SetWorkDir(TempDir& dir, const std::string& work) {
  EXPECT_TRUE(WriteFileBytes(dir.File("door-config.txt"), "WorkDir = " + work + "\n"));
  ChildOptions child;
  child.argv = {OWLGATE_CONFIG_BIN, "write", dir.File("door-config.txt"), dir.File("CONFIG.OWG")};
  const ChildOutcome o = RunChild(child);
  EXPECT_TRUE(o.exited && o.exit_code == 0) << o.err;
  return {};
}

// Each set-up mistake: one line naming the program, the file (DOS name and
// host path), the operation and the reason, first on standard error; the
// caller's polite line on the screen; the exit code the door always had
// there (0 for the door's own stops, the DOS code for a run-time stop).
TEST(SetupMistakes, EachGivesOneClearLineThePoliteLineAndItsExitCode) {
  const std::vector<SetupCase> cases = {
      {"no CONFIG.SL2 here and no SLBBS",
       [](TempDir& d) {
         std::remove(d.File("CONFIG.SL2").c_str());
         return std::vector<std::string>{};
       },
       "owlgate: CONFIG.SL2: cannot open the system configuration: not found in $D, and SLBBS "
       "is not set",
       "", 0},
      {"a wrong SLBBS",
       [](TempDir& d) {
         std::remove(d.File("CONFIG.SL2").c_str());
         return std::vector<std::string>{"SLBBS=/nonexistent/sl"};
       },
       "owlgate: CONFIG.SL2: cannot open the system configuration: not found in $D nor in "
       "SLBBS=/nonexistent/sl",
       "", 0},
      {"no USER.SL2 in the data directory",
       [](TempDir& d) {
         std::remove(d.File("DATA/USER.SL2").c_str());
         return std::vector<std::string>{};
       },
       "owlgate: USER.SL2 ($D/DATA/USER.SL2): cannot open the user file: file not found", "", 0},
      {"no CONFIG.OWG",
       [](TempDir& d) {
         std::remove(d.File("CONFIG.OWG").c_str());
         return std::vector<std::string>{};
       },
       "owlgate: CONFIG.OWG ($D/CONFIG.OWG): cannot open the door configuration: file not found",
       "\nError - Configuration file not found!\n\n\nRun \"owlgate-config\" to create.\n\n\n", 0},
      {"a truncated CONFIG.OWG",
       [](TempDir& d) {
         const std::string whole = ReadFileBytes(d.File("CONFIG.OWG"));
         WriteFileBytes(d.File("CONFIG.OWG"), whole.substr(0, 1000));
         return std::vector<std::string>{};
       },
       "owlgate: CONFIG.OWG ($D/CONFIG.OWG): cannot read the door configuration: it is 1000 "
       "bytes long, a configuration is 1423 (owlgate-config show explains it, owlgate-config "
       "writes a whole one)",
       "Runtime error 100\n", 100},
      {"a missing WorkDir", [](TempDir& d) { return SetWorkDir(d, "NOWORK/"); },
       "owlgate: WorkDir NOWORK/ ($D/NOWORK/): cannot use it for packets and replies: not found "
       "(set WorkDir with owlgate-config)",
       "Runtime error 3\n", 3},
      {"a WorkDir that is a file",
       [](TempDir& d) {
         WriteFileBytes(d.File("PLAIN"), "x");
         return SetWorkDir(d, "PLAIN/");
       },
       "owlgate: WorkDir PLAIN/ ($D/PLAIN/): cannot use it for packets and replies: not a "
       "directory (set WorkDir with owlgate-config)",
       "Runtime error 3\n", 3},
  };
  for (const SetupCase& c : cases) {
    TempDir bbs;
    ASSERT_TRUE(MakeSampleBbs(bbs.path()));
    DoorRunOptions o;
    o.bbs_dir = bbs.path();
    o.keys = "Q";
    o.env = c.spoil(bbs);
    o.env.push_back(kNow);
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(c.exit_code)) << c.what << ": exit " << r.exit_code() << "\n"
                                           << r.err();
    EXPECT_EQ(r.err(), Expand(c.line, bbs.path()) + "\n" + c.then) << c.what;
    EXPECT_NE(r.out().find(kPolite), std::string::npos) << c.what << ":\n" << r.out();
    EXPECT_EQ(r.out().find("Command:"), std::string::npos) << c.what << ": the menu was shown";
  }
}

// A WorkDir the door may not write to. Permissions do not bind root, so
// under root the door runs as nobody (setpriv) on a BBS that nobody owns.
TEST(SetupMistakes, AnUnwritableWorkDirIsNamedBeforeTheCallerWaits) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  const bool root = geteuid() == 0;
  ChildOptions child;
  if (root) {
    ChildOptions chown;
    chown.argv = {"/bin/chown", "-R", "65534:65534", bbs.path()};
    ASSERT_EQ(RunChild(chown).exit_code, 0);
    child.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  if (root) {
    ASSERT_EQ(chown(bbs.File("WORK").c_str(), 0, 0), 0);
  }
  ASSERT_EQ(chmod(bbs.File("WORK").c_str(), 0555), 0);
  child.argv.push_back(OWLGATE_BIN);
  child.cwd = bbs.path();
  child.env_add = {"OWLGATE_CONSOLE=raw", kNow};
  child.env_remove = {"SLBBS", "OWLGATE_LINE"};
  child.stdin_bytes = "Q";
  child.time_limit_seconds = 20;
  const ChildOutcome r = RunChild(child);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_EQ(r.err, "owlgate: WorkDir WORK/ (" + bbs.path() +
                       "/WORK/): cannot use it for packets and replies: not writable (set "
                       "WorkDir with owlgate-config)\nRuntime error 5\n");
  EXPECT_NE(r.out.find(kPolite), std::string::npos) << r.out;
  chmod(bbs.File("WORK").c_str(), 0755);
}

}  // namespace
}  // namespace owlgate::testing
