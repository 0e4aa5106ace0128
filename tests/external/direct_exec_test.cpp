/*
 * Starts real shell scripts through ExecuteWithSwap and compares what they saw and what the caller
 * got back. The command tail takes one path through the code: redirections are taken out and
 * opened, the rest is split into arguments, wildcards are expanded, and the program is started
 * directly or through the command processor. The PROBE script leaves its arguments and input in
 * files beside itself, so a missing ARGS.TXT shows that it did not run. The command processor is
 * remembered between runs, so the fixture forgets it before and after each test.
 */
#include "external/direct_exec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "external/program_search.h"
#include "external/run_external.h"
#include "platform/file.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::PathExists;
using testing::ReadFileBytes;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFileBytes;

// Records its arguments and standard input next to itself and writes one
// line to each of its outputs.
constexpr const char* kProbe =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "printf '%s|' \"$@\" > \"$d/ARGS.TXT\"\n"
    "cat > \"$d/STDIN.TXT\"\n"
    "echo out\n"
    "echo err >&2\n"
    "exit ${PROBE_EXIT:-0}\n";

// A stand-in command processor: one argument per line.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/PROC.TXT\"\n";

// The mode is set by chmod after writing, so the umask has no say in it. A failed ASSERT leaves
// just this helper, and the calling test goes on.
void MakeFile(const std::string& path, const std::string& text, mode_t mode) {
  ASSERT_TRUE(WriteFileBytes(path, text));
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Gives each test its own directory as the current one, with COMSPEC and the drive C mapping
// unset, so that results do not depend on the host's settings. Members are initialised in the
// order declared, so dir_ has to stand before cd_, which uses its path.
class DirectExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetCommandProcessor();
    MakeFile(dir_.File("PROBE"), kProbe, 0755);
    null_in_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    null_out_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Handles for runs without a redirection of their own: input is at its end at once, and both
    // outputs are thrown away.
    quiet_.In = null_in_;
    quiet_.Out = null_out_;
    quiet_.Err = null_out_;
  }
  void TearDown() override {
    ::close(null_in_);
    ::close(null_out_);
    ForgetCommandProcessor();
  }
  // Reduces the result to the 16-bit value a DOS caller got; tests that need the signal or the
  // failure kind call ExecuteWithSwap themselves.
  uint16_t Run(const std::string& program, const std::string& arguments,
               uint16_t media = kSwapAllMedia) {
    return ExecuteWithSwap(program, arguments, media, quiet_).Value();
  }
  std::string Probe() const { return dir_.File("PROBE"); }

  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  ScopedEnv no_c_{"OWLGATE_DRIVE_C", std::nullopt};
  ScopedEnv comspec_{"COMSPEC", std::nullopt};
  int null_in_ = -1;
  int null_out_ = -1;
  platform::ChildStdio quiet_;
};

TEST_F(DirectExecTest, OutputToNulKeepsTheBlankBeforeTheRedirection) {
  EXPECT_EQ(Run(Probe(), "x.zip >NUL"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), "x.zip|");
  // NUL is the DOS device, so the redirection must not create a file of that name.
  EXPECT_FALSE(PathExists(dir_.File("NUL")));
}

TEST_F(DirectExecTest, InputAndOutputFilesAreTheChildsStandardHandles) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("IN"), "hello\n"));
  // The tail's "in" finds the file IN without regard to case.
  EXPECT_EQ(Run(Probe(), "-a <in >out trailing words"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), "-a|");  // nothing after it passes
  EXPECT_EQ(ReadFileBytes(dir_.File("STDIN.TXT")), "hello\n");
  EXPECT_EQ(ReadFileBytes(dir_.File("OUT")), "out\n");  // a new name, upper-cased as DOS does

  // Created afresh, then appended to; standard error likewise.
  EXPECT_EQ(Run(Probe(), ">" + dir_.File("LOG") + " >&" + dir_.File("ERR")), 0);
  // The doubled sign appends, ">>" for standard output and ">&>" for standard error, so both files
  // now hold two lines.
  EXPECT_EQ(Run(Probe(), ">>" + dir_.File("LOG") + " >&>" + dir_.File("ERR")), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("LOG")), "out\nout\n");
  EXPECT_EQ(ReadFileBytes(dir_.File("ERR")), "err\nerr\n");
  // A single ">" on an existing file empties it first: LOG goes from two lines back to one.
  EXPECT_EQ(Run(Probe(), ">LOG"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("LOG")), "out\n");
}

TEST_F(DirectExecTest, BadRedirectionIsRefusedBeforeTheProgramRuns) {
  struct Case {
    const char* Arguments;
    uint16_t Result;
  } cases[] = {
      {">a >b", 0x0600},                                  // standard output named twice
      {"<a <b", 0x0600},       {"x >", 0x0600},           // no name
      {"x > |", 0x0600},       {"<MISSING.TXT", 0x0602},  // DOS error 2: file not found
      {">NODIR\\OUT", 0x0603},                            // 3: path not found
  };
  for (const Case& c : cases) {
    // In each result the high byte 6 stands for a refused redirection and the low byte carries the
    // DOS error if there is one, so 0x0602 is a refusal with error 2.
    EXPECT_EQ(Run(Probe(), c.Arguments), c.Result) << c.Arguments;
    EXPECT_FALSE(PathExists(dir_.File("ARGS.TXT"))) << c.Arguments;
  }
  // The first case names A and then fails on the second output, so the whole tail must be checked
  // before a file is created.
  EXPECT_FALSE(PathExists(dir_.File("A")));
}

// The executor's answer from real outcomes: a program's exit code, a death
// by a signal, each way of not starting, and the 16-bit value a DOS caller
// got for each.
TEST_F(DirectExecTest, ResultsTellWhatTheRunSaw) {
  MakeFile(dir_.File("EXIT3"), "#!/bin/sh\nexit 3\n", 0755);
  MakeFile(dir_.File("KILLED"), "#!/bin/sh\nkill -KILL $$\n", 0755);
  MakeFile(dir_.File("DATA.EXE"), "MZ not for this host", 0644);
  using Failure = SwapResult::Failure;
  struct Case {
    std::string Program;
    uint16_t Media;
    Failure Why;
    int ExitCode;
    int Signal;
    // The high byte gives the kind of outcome: 0 for a normal end, 1 for a signal, 2 for not
    // found, 3 for a failed start, 5 for a bad medium. The low byte holds the exit code or the
    // error, so exit 3 is 0x0003 and a start refused with error 5 is 0x0305.
    uint16_t Value;
  } cases[] = {
      {dir_.File("EXIT3"), kSwapAllMedia, Failure::kNone, 3, 0, 0x0003},
      {dir_.File("KILLED"), kSwapAllMedia, Failure::kNone, 0, 9, 0x0100},  // like a Ctrl-C end
      {dir_.File("DATA.EXE"), kSwapAllMedia, Failure::kStartFailed, 0, 0, 0x0305},  // 5: no x bit
      {dir_.File("NOSUCH"), kSwapAllMedia, Failure::kNotFound, 0, 0, 0x0200},
      {"*.EXE", kSwapAllMedia, Failure::kNotFound, 0, 0, 0x0203},
      {"1:PROG", kSwapAllMedia, Failure::kNotFound, 0, 0, 0x0204},
      {dir_.File("NODIR\\PROG"), kSwapAllMedia, Failure::kNotFound, 0, 0, 0x0202},
      {Probe(), 0, Failure::kBadMedium, 0, 0, 0x0500},
      {Probe(), 8, Failure::kBadMedium, 0, 0, 0x0500},
      {Probe(), kSwapFile, Failure::kNone, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SwapResult r = ExecuteWithSwap(c.Program, "", c.Media, quiet_);
    EXPECT_EQ(r.Why, c.Why) << c.Program;
    // Ran() is true for the killed program as well. Its ExitCode is 0, so Signal has to be looked
    // at before the run is taken for a success.
    EXPECT_EQ(r.Ran(), c.Why == Failure::kNone) << c.Program;
    EXPECT_EQ(r.Child.Started, c.Why == Failure::kNone) << c.Program;
    EXPECT_EQ(r.Child.ExitCode, c.ExitCode) << c.Program;
    EXPECT_EQ(r.Child.Signal, c.Signal) << c.Program;
    EXPECT_EQ(r.Value(), c.Value) << c.Program;
  }
}

TEST_F(DirectExecTest, ProgramsAreFoundOnThePath) {
  // The system directories stay on the path because the probe script itself calls dirname and cat.
  ScopedEnv path("PATH", dir_.path() + ":/usr/bin:/bin");
  EXPECT_EQ(Run("probe", "from path"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")), "from|path|");
}

TEST_F(DirectExecTest, WildcardArgumentsAreExpandedAsADosProgramWould) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("WORK/MESSAGES.DAT"), "x"));
  ASSERT_TRUE(WriteFileBytes(dir_.File("WORK/001.NDX"), "x"));
  ASSERT_TRUE(WriteFileBytes(dir_.File("WORK/CONTROL"), "x"));  // "*.*" takes it too
  ASSERT_TRUE(WriteFileBytes(dir_.File("WORK/.HIDDEN"), "x"));
  ASSERT_TRUE(WriteFileBytes(dir_.File("WORK/SUB.DIR/X"), "x"));
  // The mask's matches arrive sorted, with the directory and separator as typed. The hidden file
  // and SUB.DIR are left out, and *.NONE, which matches nothing, is passed on unchanged.
  EXPECT_EQ(Run(Probe(), "-j P.QWK WORK\\*.* *.NONE WORK/*.NDX"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("ARGS.TXT")),
            "-j|P.QWK|WORK\\001.NDX|WORK\\CONTROL|WORK\\MESSAGES.DAT|*.NONE|WORK/001.NDX|");
}

TEST_F(DirectExecTest, BatchFilesRunThroughTheCommandProcessorWithItsParameters) {
  MakeFile(dir_.File("REC"), kRecorder, 0755);
  MakeFile(dir_.File("UNPACK.BAT"), "#!/bin/sh\n", 0755);
  ScopedEnv comspec("COMSPEC", dir_.File("REC") + " /E:1024");
  EXPECT_EQ(Run(dir_.File("UNPACK.BAT"), "-o x.zip"), 0);
  // The recorder writes one argument per line, so this shows three: the parameter from COMSPEC,
  // "-c", and a single string with the quoted batch file name and its tail.
  EXPECT_EQ(ReadFileBytes(dir_.File("PROC.TXT")),
            "/E:1024\n-c\n'" + dir_.File("UNPACK.BAT") + "' -o x.zip\n");

  // No program named: the processor itself, with its parameters and the
  // arguments, and no switch.
  EXPECT_EQ(Run("", "a b"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("PROC.TXT")), "/E:1024\na\nb\n");
}

TEST_F(DirectExecTest, ScriptsWithoutTheExecuteBitRunThroughTheShell) {
  const std::string body = "printf '%s|' \"$@\" > \"" + dir_.File("RAN.TXT") + "\"\n";
  // Mode 0644 and no "#!" line: the .BAT extension alone makes this runnable, and the host's shell
  // reads it because the fixture leaves COMSPEC unset.
  MakeFile(dir_.File("UNPACK.BAT"), body, 0644);
  EXPECT_EQ(Run(dir_.File("unpack.bat"), "one two"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("RAN.TXT")), "one|two|");

  MakeFile(dir_.File("tool"), "#!/bin/sh\n" + body, 0644);
  EXPECT_EQ(Run(dir_.File("TOOL"), "three"), 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("RAN.TXT")), "three|");
}

TEST_F(DirectExecTest, NoCommandProcessorKnown) {
  MakeFile(dir_.File("UNPACK.BAT"), "#!/bin/sh\n", 0755);
  ScopedEnv comspec("COMSPEC", "1:\\COMMAND.COM");  // fails the check: no fallback
  // The batch file's execute bit does not help. Like the empty program name below, it needs the
  // command processor, so both give 0x0207.
  EXPECT_EQ(Run(dir_.File("UNPACK.BAT"), ""), 0x0207);
  EXPECT_EQ(Run("", "x"), 0x0207);
}

TEST_F(DirectExecTest, OnlyTheStandardHandlesAreInherited) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("OPEN.DAT"), "x"));
  platform::DosFile held;
  ASSERT_EQ(held.Open(dir_.File("OPEN.DAT")), 0);
  int leaked = ::open(dir_.File("OPEN.DAT").c_str(), O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 3);
  // Here ls lists its own open descriptors. It needs one to read that directory, so the checks
  // look for the two exact numbers and do not expect the list to end after 2.
  EXPECT_EQ(Run("/bin/ls", "-1 /proc/self/fd >FDS.TXT"), 0);
  ::close(leaked);
  std::string listed = ReadFileBytes(dir_.File("FDS.TXT"));
  // The line ends on both sides keep a number such as 5 from matching inside 15.
  EXPECT_EQ(listed.find("\n" + std::to_string(held.fd()) + "\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.substr(0, 6), "0\n1\n2\n");
}

TEST(SplitTailTest, BlanksSeparateAndQuotesGroup) {
  // Runs of blanks and tabs count as one separator and give no empty arguments; an empty pair of
  // quotes does give one. Backslashes are plain characters, not escapes.
  EXPECT_EQ(SplitTail("  a\tb  "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitTail("C:\\W\\P.QWK \"two words\" \"\""),
            (std::vector<std::string>{"C:\\W\\P.QWK", "two words", ""}));
}

}  // namespace
}  // namespace owlgate
