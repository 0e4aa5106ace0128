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
#include "support/e2e_packets.h"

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
    o.BbsDir = bbs.path();
    o.KeysFd = keys[0];
    o.Env = {std::string("OWLGATE_LINE=") + line};
    o.TimeLimitSeconds = 10;
    const DoorRunResult r = RunDoor(o);
    EXPECT_FALSE(r.Outcome.TimedOut) << line;
    EXPECT_TRUE(r.Outcome.Exited) << line;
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

// An environment setting the door cannot use is named in one line with the
// value used instead, and the session goes on.
TEST(UnusableSettings, EachIsNamedInOneLineWithTheValueUsed) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  const std::string idle = "owlgate: OWLGATE_IDLE_SECONDS must be 1 to 86400; using 300\n";
  const struct {
    const char* Setting;
    std::string Line;
  } cases[] = {
      {"OWLGATE_IDLE_SECONDS=0", idle},
      {"OWLGATE_IDLE_SECONDS=86401", idle},
      {"OWLGATE_IDLE_SECONDS=5m", idle},
      // Standard output is a pipe here, so the default is the raw bytes.
      {"OWLGATE_CONSOLE=screen", "owlgate: OWLGATE_CONSOLE must be tty, raw or none; using raw\n"},
      {"OWLGATE_NOW=22.12.2026",
       "owlgate: OWLGATE_NOW must be YYYY-MM-DDTHH:MM:SS; using the host's clock\n"},
      {"OWLGATE_CHARSET=latin1", "owlgate: OWLGATE_CHARSET must be utf-8 or cp437; using cp437\n"},
  };
  for (const auto& c : cases) {
    DoorRunOptions o;
    o.BbsDir = bbs.path();
    o.Keys = "Q";
    o.Env = {c.Setting};
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(0)) << c.Setting << ": " << r.err();
    EXPECT_EQ(r.err(), c.Line) << c.Setting;
    EXPECT_NE(r.out().find("Quick Mail Commands"), std::string::npos) << c.Setting;
  }
}

}  // namespace
}  // namespace owlgate::testing

namespace owlgate::testing {
namespace {

constexpr char kPolite[] =
    "Sorry, the offline mail door cannot run right now. The sysop has been told.";
constexpr char kTextFormLine[] =
    "owlgate: CONFIG.OWG ($D/CONFIG.OWG): cannot read the door configuration: this is the text "
    "form; write it with owlgate-config write (move it aside, for example to config.txt, then "
    "run: owlgate-config write config.txt CONFIG.OWG)";

struct SetupCase {
  const char* What;
  // Breaks the sample BBS in `dir`; returns extra environment entries.
  std::function<std::vector<std::string>(TempDir& dir)> Spoil;
  std::string Line;  // the operator's line, "$D" standing for the BBS directory
  std::string Then;  // the door's own text that follows on standard error ("" none)
  int ExitCode;
};

std::string Expand(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir);
  return text;
}

// Changes one setting of the sample's CONFIG.OWG through owlgate-config.
void SetDoorConfigLine(TempDir& dir, const std::string& line) {
  ConfigureSampleDoor(dir.path(), line + "\n");
}

std::vector<std::string> SetWorkDir(TempDir& dir, const std::string& work) {
  SetDoorConfigLine(dir, "WorkDir = " + work);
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
       "bytes long, a configuration is 1423 (move it aside; owlgate-config write then makes a "
       "whole one)",
       "Runtime error 100\n", 100},
      // owlgate-config's text where the record belongs: as long as a record
      // or longer (what "defaults" prints), and shorter than one.
      {"CONFIG.OWG holding owlgate-config's text form",
       [](TempDir& d) {
         ChildOptions c;
         c.Argv = {OWLGATE_CONFIG_BIN, "defaults"};
         const ChildOutcome o = RunChild(c);
         EXPECT_GE(o.Out.size(), 1423u);
         WriteFileBytes(d.File("CONFIG.OWG"), o.Out);
         return std::vector<std::string>{};
       },
       kTextFormLine, "", 1},
      {"CONFIG.OWG holding a few lines of the text form",
       [](TempDir& d) {
         WriteFileBytes(d.File("CONFIG.OWG"), "# the door\r\nWorkDir = WORK\\\r\n");
         return std::vector<std::string>{};
       },
       kTextFormLine, "", 1},
      {"a missing WorkDir", [](TempDir& d) { return SetWorkDir(d, "NOWORK/"); },
       "owlgate: WorkDir NOWORK/ ($D/NOWORK/): the directory does not exist; create it (mkdir -p "
       "$D/NOWORK/) or change WorkDir with owlgate-config",
       "Runtime error 3\n", 3},
      // Shown as written, not as the upper-cased name a new one would get.
      {"a missing WorkDir in lower case, below one that exists",
       [](TempDir& d) { return SetWorkDir(d, "work/packets/"); },
       "owlgate: WorkDir work/packets/ ($D/WORK/packets/): the directory does not exist; create "
       "it (mkdir -p $D/WORK/packets/) or change WorkDir with owlgate-config",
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
    o.BbsDir = bbs.path();
    o.Keys = "Q";
    o.Env = c.Spoil(bbs);
    o.Env.push_back(kNow);
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(c.ExitCode)) << c.What << ": exit " << r.exit_code() << "\n"
                                          << r.err();
    EXPECT_EQ(r.err(), Expand(c.Line, bbs.path()) + "\n" + c.Then) << c.What;
    EXPECT_NE(r.out().find(kPolite), std::string::npos) << c.What << ":\n" << r.out();
    EXPECT_EQ(r.out().find("Command:"), std::string::npos) << c.What << ": the menu was shown";
  }
}

// Mistakes the door runs on with: a word it does not know on its command
// line, a name in OWLGATE.SUB that is no subboard. Each gets one warning
// line on standard error (the subboard one a log line too), and the
// session goes on to the menu with everything else as set up.
TEST(SetupWarnings, EachIsOneLineAndTheDoorRunsOn) {
  const struct {
    const char* What;
    std::vector<std::string> Args;
    std::string Sub;  // OWLGATE.SUB's text; "" keeps the sample's
    std::string Err;  // "$D" standing for the BBS directory
    std::string Logged;
  } cases[] = {
      {"a misspelt help word",
       {"--hlep"},
       "",
       "owlgate: warning: \"--hlep\" on the command line is not a word the door knows (SWAP, "
       "TIME; owlgate --help lists them); it is ignored\n",
       ""},
      {"SWAP and TIME as ever", {"swap", "TIME"}, "", "", ""},
      {"a misspelt subboard",
       {},
       "GENERAL\r\nGENRAL\r\nTECH\r\n",
       "owlgate: warning: OWLGATE.SUB ($D/OWLGATE.SUB) line 2: GENRAL is not a subboard of this "
       "BBS; skipped\n",
       "  Node 1: OWLGATE.SUB ($D/OWLGATE.SUB) line 2: GENRAL is not a subboard of this BBS; "
       "skipped\r\n"},
  };
  for (const auto& c : cases) {
    TempDir bbs;
    ASSERT_TRUE(MakeSampleBbs(bbs.path()));
    SetDoorConfigLine(bbs, "LogEnabled = yes");
    if (!c.Sub.empty()) {
      ASSERT_TRUE(WriteFileBytes(bbs.File("OWLGATE.SUB"), c.Sub));
    }
    DoorRunOptions o;
    o.BbsDir = bbs.path();
    o.Keys = "Q";
    o.Args = c.Args;
    o.Env = {kNow};
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(0)) << c.What << ": " << r.err();
    EXPECT_EQ(r.err(), Expand(c.Err, bbs.path())) << c.What;
    EXPECT_NE(r.out().find("Command:"), std::string::npos) << c.What << ": no menu";
    if (!c.Logged.empty()) {
      EXPECT_NE(ReadFileBytes(bbs.File("OWLGATE.LOG")).find(Expand(c.Logged, bbs.path())),
                std::string::npos)
          << c.What << "\n"
          << ReadFileBytes(bbs.File("OWLGATE.LOG"));
    }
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
    chown.Argv = {"/bin/chown", "-R", "65534:65534", bbs.path()};
    ASSERT_EQ(RunChild(chown).ExitCode, 0);
    child.Argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  if (root) {
    ASSERT_EQ(chown(bbs.File("WORK").c_str(), 0, 0), 0);
  }
  ASSERT_EQ(chmod(bbs.File("WORK").c_str(), 0555), 0);
  child.Argv.push_back(OWLGATE_BIN);
  child.Cwd = bbs.path();
  child.EnvAdd = {"OWLGATE_CONSOLE=raw", kNow};
  child.EnvRemove = {"SLBBS", "OWLGATE_LINE"};
  child.StdinBytes = "Q";
  child.TimeLimitSeconds = 20;
  const ChildOutcome r = RunChild(child);
  EXPECT_TRUE(r.Exited);
  EXPECT_EQ(r.ExitCode, 5) << r.Err;
  EXPECT_EQ(r.Err, "owlgate: WorkDir WORK/ (" + bbs.path() +
                       "/WORK/): cannot use it for packets and replies: not writable (set "
                       "WorkDir with owlgate-config)\nRuntime error 5\n");
  EXPECT_NE(r.Out.find(kPolite), std::string::npos) << r.Out;
  chmod(bbs.File("WORK").c_str(), 0755);
}

// An archiver that is not installed: the operator's line names it, the
// caller is told and presses a key, the log says the packet was not made,
// and the door carries on to the menu.
TEST(SetupMistakes, AnArchiverThatCannotStartIsNamedAndTheCallerTold) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  SetDoorConfigLine(bbs, "ArchiverCompressCommands[1] = nozip -q %F %S");
  DoorRunOptions o;
  o.BbsDir = bbs.path();
  o.Keys = "D\r!Q";  // download, ENTER to build, a key for the notice, quit
  o.Env = {kNow, "PATH=/usr/bin:/bin"};
  const DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.err().find("owlgate: cannot start the archiver \"nozip\" (command \"nozip -q "),
            std::string::npos)
      << r.err();
  EXPECT_NE(r.err().find("): not found (the command processor's exit code 127)\n"),
            std::string::npos)
      << r.err();
  const size_t notice = r.out().find(
      " -- Unable to Compress! --\r\n\r\nSorry, your mail packet could not be made. The sysop "
      "has been told.\r\nPress any key.\r\n");
  ASSERT_NE(notice, std::string::npos) << r.out();
  EXPECT_NE(r.out().find("Command:", notice), std::string::npos) << "back at the menu";
  EXPECT_NE(ReadFileBytes(bbs.File("OWLGATE.LOG"))
                .find("  Node 1: Packet OWLDEMO.TU1 not made: the archiver left no packet.\r\n"),
            std::string::npos)
      << ReadFileBytes(bbs.File("OWLGATE.LOG"));
}

// Two nodes download from one door directory, each with its own CONFIG.SL2 (found through SLBBS):
// every line of the door's own in the shared log names its node, and a local run says where its
// packet went.
TEST(DoorLog, TwoNodesLinesCanBeToldApart) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  for (int node : {1, 2}) {
    const std::string dir = bbs.File("NODE" + std::to_string(node));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileBytes(dir + "/CONFIG.SL2", ReadFileBytes(bbs.File("CONFIG.SL2"))));
    ASSERT_TRUE(PatchSampleSystemConfig(dir, [node](SystemConfig& c) {
      c.NodeNumber = static_cast<uint16_t>(node);
      c.NodeCount = 2;
    }));
  }
  ASSERT_EQ(std::remove(bbs.File("CONFIG.SL2").c_str()), 0);
  // One after the other: the work directory is shared until each node gets
  // its own.
  for (int node : {1, 2}) {
    DoorRunOptions o;
    o.BbsDir = bbs.path();
    o.Keys = "D\r\rnQ";  // download, build, send (a local copy), keep lastread
    o.Env = {kNow, "SLBBS=" + bbs.File("NODE" + std::to_string(node))};
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(0)) << r.err();
    EXPECT_NE(
        r.out().find("Local session: the packet is now " + bbs.path() + "/DOWNLOAD/OWLDEMO.TU"),
        std::string::npos)
        << r.out();
  }
  const std::string log = ReadFileBytes(bbs.File("OWLGATE.LOG"));
  for (const char* node : {"Node 1: Packet OWLDEMO.TU", "Node 2: Packet OWLDEMO.TU"}) {
    const size_t at = log.find(node);
    ASSERT_NE(at, std::string::npos) << node << " in\n" << log;
    EXPECT_NE(log.find(" messages, ", at), std::string::npos) << log;
    EXPECT_EQ(log.find(node, at + 1), std::string::npos) << "one packet line per node\n" << log;
  }
  // On a BBS of two nodes every line, the specified ones with their words,
  // starts with the time and the node.
  for (const char* line :
       {"Node 1: Downloaded packet.\r\n", "Node 2: Downloaded packet.\r\n", " logged on.\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  }
  size_t lines = 0;
  for (size_t at = 0; at < log.size(); ++lines) {
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << log;
    const std::string line = log.substr(at, end - at);
    EXPECT_EQ(line.substr(0, 15), "12-22-2026  10:") << line;
    EXPECT_TRUE(line.compare(22, 8, "Node 1: ") == 0 || line.compare(22, 8, "Node 2: ") == 0)
        << line;
    at = end + 2;
  }
  EXPECT_GE(lines, 6u) << log;
}

// On the operator's terminal the door's screen is drawn over whatever was
// there: the warnings come first, so they stand above it and stay in the
// terminal's history. Standard output and error share one pipe here, in
// the order the terminal would get them.
TEST(SetupWarnings, ComeBeforeTheOperatorsScreenIsDrawn) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  ASSERT_TRUE(WriteFileBytes(bbs.File("OWLGATE.SUB"), "GENERAL\r\nGENRAL\r\n"));
  ChildOptions o;
  o.Argv = {"/bin/sh", "-c", std::string("exec \"") + OWLGATE_BIN + "\" --hlep 2>&1"};
  o.Cwd = bbs.path();
  o.EnvAdd = {"OWLGATE_CONSOLE=tty", kNow};
  o.EnvRemove = {"SLBBS", "OWLGATE_LINE"};
  o.StdinBytes = "Q";
  const ChildOutcome r = RunChild(o);
  ASSERT_TRUE(r.Exited && r.ExitCode == 0) << r.Out;
  const size_t drawn = r.Out.find("\x1b[2J");
  ASSERT_NE(drawn, std::string::npos) << r.Out;
  for (const char* warning : {"owlgate: warning: \"--hlep\" on the command line",
                              "line 2: GENRAL is not a subboard of this BBS; skipped\n"}) {
    EXPECT_LT(r.Out.find(warning), drawn) << warning << " in\n" << r.Out.substr(0, drawn + 4);
  }
}

// A remote caller is told too: before the door knows the caller is remote
// (no CONFIG.SL2) the line still gets the polite line, and after it (a
// missing WorkDir) the line gets it as every screen.
TEST(SetupMistakes, TheRemoteCallerGetsThePoliteLine) {
  struct Case {
    const char* What;
    bool KeepConfig;
    int ExitCode;
  } cases[] = {{"no CONFIG.SL2", false, 0}, {"a missing WorkDir", true, 3}};
  for (const Case& c : cases) {
    TempDir bbs;
    ASSERT_TRUE(MakeSampleBbs(bbs.path()));
    ASSERT_TRUE(MakeSampleCallerRemote(bbs.path()));
    if (c.KeepConfig) {
      SetWorkDir(bbs, "NOWORK/");
    } else {
      ASSERT_EQ(std::remove(bbs.File("CONFIG.SL2").c_str()), 0);
    }
    DoorRunOptions o;
    o.BbsDir = bbs.path();
    o.Remote = true;
    o.Env = {kNow};
    o.TimeLimitSeconds = 10;
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(c.ExitCode)) << c.What << ": " << r.err();
    EXPECT_NE(r.Received.find(std::string(kPolite) + "\r\n"), std::string::npos) << c.What << ":\n"
                                                                                 << r.Received;
    EXPECT_EQ(r.Received.find("owlgate:"), std::string::npos) << "the operator's line stays local";
  }
}

// A transfer program that is not installed: the operator's line names it,
// the caller sees the failed transfer and presses a key, and the log says
// which packet was not sent.
TEST(SetupMistakes, ATransferProgramThatCannotStartIsNamed) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  ASSERT_TRUE(MakeSampleCallerRemote(bbs.path()));
  SetDoorConfigLine(bbs, "ProtocolDownloadCommands[1] = nosz -q %F");
  DoorRunOptions o;
  o.BbsDir = bbs.path();
  o.Remote = true;
  o.Env = {kNow, "PATH=/usr/bin:/bin"};
  o.LineKeys = "D\r";
  std::string seen;
  o.Caller = [&](int fd) {
    ReadUntil(fd, "Your choice: ");
    SendAll(fd, "\r");  // send
    seen = ReadUntil(fd, "Press any key. ");
    SendAll(fd, "xQ");
  };
  o.TimeLimitSeconds = 20;
  const DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.err().find("owlgate: cannot start the transfer program \"nosz\" (command \"nosz -q "),
            std::string::npos)
      << r.err();
  EXPECT_NE(seen.find(" An Unsuccessful Transfer was detected... Press any key. "),
            std::string::npos)
      << seen;
  EXPECT_NE(ReadFileBytes(bbs.File("OWLGATE.LOG"))
                .find("  Node 1: Sending packet OWLDEMO.TU1 failed.\r\n"),
            std::string::npos)
      << ReadFileBytes(bbs.File("OWLGATE.LOG"));
}

// A CONFIG.OWG of damaged bytes: whatever the door tells the operator about
// it shows as text, with no byte a terminal takes as control (BEL, BS, FF,
// ESC ... in the file's texts come out as '?').
TEST(SetupMistakes, ADamagedConfigShowsOnlyPrintableText) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int round = 0; round < 4; ++round) {
    TempDir bbs;
    ASSERT_TRUE(MakeSampleBbs(bbs.path()));
    std::string bytes(1423, '\0');
    for (char& b : bytes) b = static_cast<char>(next());
    // WorkDir (offset 4) holds BEL, BS, FF, ESC [2J and a CP437 letter.
    const std::string work = "\a\b\f\x1b[2JWORK\x82";
    bytes[4] = static_cast<char>(work.size());
    bytes.replace(5, work.size(), work);
    ASSERT_TRUE(WriteFileBytes(bbs.File("CONFIG.OWG"), bytes));
    DoorRunOptions o;
    o.BbsDir = bbs.path();
    o.Keys = "Q";
    o.Env = {kNow};
    o.TimeLimitSeconds = 10;
    const DoorRunResult r = RunDoor(o);
    EXPECT_FALSE(r.Outcome.TimedOut) << round;
    ASSERT_FALSE(r.err().empty()) << round;
    for (unsigned char c : r.err())
      ASSERT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << round << ": byte " << int(c) << " in\n"
                                                         << r.err();
    EXPECT_NE(r.err().find("????[2JWORK\u00E9"), std::string::npos) << round << ": " << r.err();
  }
}

// A CONFIG.OWG longer than one record: one warning line, then the door runs
// on the first record.
TEST(SetupMistakes, AConfigLongerThanOneRecordIsReadWithAWarning) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  const std::string record = ReadFileBytes(bbs.File("CONFIG.OWG"));
  ASSERT_EQ(record.size(), 1423u);
  ASSERT_TRUE(WriteFileBytes(bbs.File("CONFIG.OWG"), record + std::string(77, 'x')));
  DoorRunOptions o;
  o.BbsDir = bbs.path();
  o.Keys = "Q";
  o.Env = {kNow};
  const DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(r.err(), "owlgate: warning: CONFIG.OWG (" + bbs.File("CONFIG.OWG") +
                         ") is 1500 bytes long, one configuration record is 1423; the door reads "
                         "the first record and ignores the rest\n");
  EXPECT_NE(r.out().find("Quick Mail Commands"), std::string::npos) << r.out();
}

}  // namespace
}  // namespace owlgate::testing
