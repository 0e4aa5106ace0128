// The names the door puts into command lines reach the real program as host
// names, each exactly one argument whatever it holds, through /bin/sh and
// through the direct executor alike; the sysop's own text is left as written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/door_flags.h"
#include "external/command_template.h"
#include "external/program_search.h"
#include "external/run_external.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::PathExists;
using testing::ReadFileBytes;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFileBytes;

// A drive root holding every character a command processor would read as
// its own syntax: blanks, both quotes, $, backquote, backslash, glob and
// redirection characters, separators of commands.
const std::string kHostileRoot = "C \\ 'q' \"d\" $HOME `id` *?[x] <i >o |p ;s &b #c";

class HostNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Flags();
    ForgetCommandProcessor();
    // Writes each argument followed by a NUL byte, so that blanks and line
    // ends inside an argument show.
    ASSERT_TRUE(WriteFileBytes(probe_, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$PROBE_OUT\"\n"));
    ASSERT_EQ(::chmod(probe_.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileBytes(root_ + "/WORK/.hidden", "h"));
  }
  void TearDown() override {
    Flags() = saved_;
    ForgetCommandProcessor();
  }

  // Runs `command` in both modes; returns the arguments the probe got in
  // each (empty when it did not run).
  std::vector<std::vector<std::string>> RunBoth(const FilledCommand& command) {
    std::vector<std::vector<std::string>> seen;
    for (bool swap : {false, true}) {
      Flags().SwapMode = swap;
      ::unlink(out_.c_str());
      EXPECT_EQ(RunExternal(command, ProgramKind::kArchiver).Code(), 0) << "swap " << swap;
      std::vector<std::string> args;
      std::string bytes = ReadFileBytes(out_);
      for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\0', at);
        args.push_back(bytes.substr(at, end - at));
        at = end + 1;
      }
      seen.push_back(args);
    }
    return seen;
  }

  DoorFlags saved_;
  TempDir tools_;
  TempDir bbs_;
  std::string probe_ = tools_.File("PROBE");
  std::string root_ = bbs_.File(kHostileRoot);
  std::string out_ = tools_.File("ARGS.BIN");
  ScopedChdir cd_{bbs_.path()};
  ScopedEnv comspec_{"COMSPEC", std::nullopt};
  ScopedEnv drive_{"OWLGATE_DRIVE_C", root_};
  ScopedEnv no_d_{"OWLGATE_DRIVE_D", std::nullopt};
  ScopedEnv probe_out_{"PROBE_OUT", out_};
};

TEST_F(HostNamesTest, SuppliedNamesReachTheProgramAsOneHostNameUnchanged) {
  const std::string packet = root_ + "/WORK/MYBBS.QWK";
  const std::string work = root_ + "/WORK/";
  // Single quotes are the shell's syntax only: a DOS command tail takes
  // them as plain characters, and so does the direct executor.
  struct Case {
    std::string Tmpl;
    std::vector<std::string> Args;
    std::vector<std::string> SwapArgs;  // when they differ
  } cases[] = {
      {" %F", {packet}, {}},
      {" \"%F\"", {packet}, {}},
      {" -o%F.x", {"-o" + packet + ".x"}, {}},
      {" \"a b\" %F \"c d\"", {"a b", packet, "c d"}, {}},
      {" '%F'", {packet}, {"'" + packet + "'"}},
      {" 'x %F'", {"x " + packet}, {"'x", packet + "'"}},
      {" -d %D", {"-d", work}, {}},
      {" -d \"%D\"", {"-d", work}, {}},
      {" x%Dy", {"x" + work + "y"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tmpl);
    const std::vector<std::vector<std::string>> seen =
        c.Tmpl.find("%D") != std::string::npos
            ? RunBoth(BuildExtractCommand(probe_ + c.Tmpl, "P.REP", "C:\\work\\"))
            : RunBoth(BuildCompressCommand(probe_ + c.Tmpl, "c:\\Work\\mybbs.qwk", "C:\\WORK\\"));
    EXPECT_EQ(seen[0], c.Args) << "through /bin/sh";
    EXPECT_EQ(seen[1], c.SwapArgs.empty() ? c.Args : c.SwapArgs) << "SWAP";
  }
  // The reply name has no directory: the current directory's, in its
  // stored case when it exists.
  ASSERT_TRUE(WriteFileBytes(bbs_.File("mybbs.rep"), "r"));
  const auto seen = RunBoth(BuildExtractCommand(probe_ + " %F", "MYBBS.REP", "C:\\WORK\\"));
  for (const auto& args : seen) EXPECT_EQ(args, std::vector<std::string>{bbs_.File("mybbs.rep")});
  // A supplied name is no mask, even where it could match files.
  const auto literal = RunBoth(BuildExtractCommand(probe_ + " %F", "M*.REP", ""));
  for (const auto& args : literal) EXPECT_EQ(args, std::vector<std::string>{bbs_.File("M*.REP")});
}

TEST_F(HostNamesTest, EveryFileOfTheWorkDirectoryNamesWithoutAnExtensionIncluded) {
  for (const char* name : {"NEWS", "WELCOME", "CONTROL.DAT", "001.NDX", "long name.text"})
    ASSERT_TRUE(WriteFileBytes(root_ + "/WORK/" + name, "x"));
  ASSERT_TRUE(WriteFileBytes(root_ + "/WORK/SUB/INNER", "x"));
  ASSERT_EQ(::symlink("/etc/passwd", (root_ + "/WORK/LINK").c_str()), 0);
  const std::string w = root_ + "/WORK/";
  const std::vector<std::string> files = {w + "001.NDX", w + "CONTROL.DAT", w + "NEWS",
                                          w + "WELCOME", w + "long name.text"};
  struct Case {
    std::string Tmpl;
    std::vector<std::string> Args;
  } cases[] = {
      {" -jq %F %S", {"-jq", w + "P.QWK"}},
      {" %S \"%S\"", {}},
      {" \"%S\"\"-x\"", {}},
  };
  cases[0].Args.insert(cases[0].Args.end(), files.begin(), files.end());
  cases[1].Args = files;
  cases[1].Args.insert(cases[1].Args.end(), files.begin(), files.end());
  cases[2].Args = files;
  cases[2].Args.push_back("-x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tmpl);
    const auto seen =
        RunBoth(BuildCompressCommand(probe_ + c.Tmpl, "C:\\WORK\\P.QWK", "C:\\work\\"));
    EXPECT_EQ(seen[0], c.Args) << "through /bin/sh";
    EXPECT_EQ(seen[1], c.Args) << "SWAP";
  }
}

TEST_F(HostNamesTest, TheSysopsTextKeepsItsMeaningAroundTheNames) {
  // Redirection written in the template applies in both modes; a name
  // holding "<" and ">" is no redirection.
  const std::string redirected = tools_.File("OUT.TXT");
  ASSERT_TRUE(WriteFileBytes(tools_.File("ECHO"),
                             "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$PROBE_OUT\"\necho done\n"));
  ASSERT_EQ(::chmod(tools_.File("ECHO").c_str(), 0755), 0);
  const auto seen =
      RunBoth(BuildCompressCommand(tools_.File("ECHO") + " %F >" + redirected, "C:\\P.QWK", ""));
  for (const auto& args : seen) EXPECT_EQ(args, std::vector<std::string>{root_ + "/P.QWK"});
  EXPECT_EQ(ReadFileBytes(redirected), "done\n");

  // A batch file run directly gets its arguments through the command
  // processor, with the names protected there too.
  ASSERT_TRUE(WriteFileBytes(tools_.File("PACK.BAT"), "\"$PROBE_DIR/PROBE\" \"$@\"\n"));
  ScopedEnv probe_dir("PROBE_DIR", tools_.path());
  Flags().SwapMode = true;
  ASSERT_EQ(RunExternal(BuildCompressCommand(tools_.File("PACK.BAT") + " %F", "C:\\P.QWK", ""),
                        ProgramKind::kArchiver)
                .Code(),
            0);
  EXPECT_EQ(ReadFileBytes(out_), root_ + "/P.QWK" + std::string(1, '\0'));
}

TEST_F(HostNamesTest, ANameWithNoHostCounterpartRunsNothing) {
  // Drive D: has no mapping: DOS error 15, the program never starts.
  for (bool swap : {false, true}) {
    Flags().SwapMode = swap;
    EXPECT_EQ(RunExternal(BuildCompressCommand(probe_ + " %F %S", "D:\\P.QWK", "D:\\"),
                          ProgramKind::kArchiver)
                  .Code(),
              swap ? 0x030F : 15);
    EXPECT_FALSE(PathExists(out_));
  }
}

}  // namespace
}  // namespace owlgate
