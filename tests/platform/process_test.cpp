/*
 * Runs small shell scripts through RunProgram and RunCommandProcessor and checks what the child
 * received and what came back. RunCaptured collects output through a pipe; other cases build a
 * ChildStdio themselves to control each handle. Tests that use the shared line or COMSPEC put them
 * back, since later tests run in the same process.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exit.h"
#include "platform/line.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ReadFromFd;
using owlgate::testing::ScopedEnv;
using owlgate::testing::SocketPair;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

// Runs `argv` with its standard output captured.
std::string RunCaptured(const std::vector<std::string>& argv, ChildResult* result = nullptr,
                        int in = -1) {
  int p[2];
  EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
  ChildStdio io;
  io.In = in;
  io.Out = p[1];
  ChildResult r = RunProgram(argv, io);
  // The parent's write end must go before the read, or end of file never comes and the read waits
  // out its limit. Reading starts only after the program has ended, so keep captured output small
  // enough for the pipe to hold.
  close(p[1]);
  std::string out = ReadFromFd(p[0], static_cast<size_t>(-1), 2000);
  close(p[0]);
  if (result != nullptr) *result = r;
  return out;
}

TEST(RunProgramTest, ExitCodesSignalsAndStartFailures) {
  ChildResult r;
  RunCaptured({"/bin/sh", "-c", "exit 3"}, &r);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(r.Termination, 0);
  RunCaptured({"/bin/sh", "-c", "kill -KILL $$"}, &r);
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.Termination, 1);  // ended by a signal reads as Ctrl-C
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("noexec"), "#!/bin/sh\n"));
  // The codes are DOS errors: 2 for a missing file, 3 for a path that runs through something that
  // is not a directory, 5 for a file without execute permission.
  struct {
    std::string Path;
    int Code;
  } failures[] = {{dir.File("missing"), 2}, {dir.File("noexec/x"), 3}, {dir.File("noexec"), 5}};
  for (const auto& f : failures) {
    RunCaptured({f.Path}, &r);
    EXPECT_FALSE(r.Started) << f.Path;
    EXPECT_EQ(r.StartError, f.Code) << f.Path;
  }
}

TEST(RunProgramTest, ChildGetsOnlyItsStandardHandlesAndDefaultSignals) {
  InstallSignalHandlers();                   // the door ignores SIGPIPE; the child must not
  int leaked = open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  // Below 3 the number would clash with the standard handles that the script expects to be open.
  ASSERT_GE(leaked, 3);
  // Ignored signals survive exec, so grep, started by the shell, shows the mask that the shell
  // itself inherited.
  std::string script = "for n in 0 1 2 " + std::to_string(leaked) +
                       "; do [ -e /proc/self/fd/$n ] && echo open $n; done;"
                       " grep SigIgn /proc/self/status";
  std::string out = RunCaptured({"/bin/sh", "-c", script});
  close(leaked);
  EXPECT_NE(out.find("open 0\nopen 1\nopen 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("open " + std::to_string(leaked)), std::string::npos) << out;
  // Bit 13 (SIGPIPE, 1 << 12) must not be ignored in the child.
  EXPECT_NE(out.find("SigIgn:\t0000000000000000"), std::string::npos) << out;
}

TEST(RunProgramTest, StandardHandlesAreTheOnesGiven) {
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(write(in[1], "packet bytes", 12), 12);
  close(in[1]);
  EXPECT_EQ(RunCaptured({"/bin/cat"}, nullptr, in[0]), "packet bytes");
  close(in[0]);
  // The same descriptor as output and error.
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ChildStdio io;
  // Null input makes the shell's read fail at once, which prints "eof".
  io.In = OpenNullInput();
  io.Out = p[1];
  io.Err = p[1];
  ChildResult r = RunProgram({"/bin/sh", "-c", "read x || echo eof; echo err >&2"}, io);
  close(io.In);
  close(p[1]);
  EXPECT_EQ(ReadFromFd(p[0], 100, 2000), "eof\nerr\n");
  close(p[0]);
  EXPECT_EQ(r.ExitCode, 0);
}

TEST(RunProgramTest, CallersLineIsFlushedBeforeTheProgramRuns) {
  SocketPair sp;
  // RunProgram is not told about any line, so the text must be waiting in the shared one for it to
  // be flushed.
  CallerLine& line = GetCallerLine();
  line.Adopt(sp.door());
  for (char c : std::string("Sending...")) line.WriteChar(static_cast<uint8_t>(c));
  // The program writes on the line itself, as a transfer program does; the
  // door's text must come first.
  ChildStdio io;
  io.In = line.fd();
  io.Out = line.write_fd();
  RunProgram({"/bin/sh", "-c", "printf '**B0'"}, io);
  // Ten bytes from the door plus four from the program make 14.
  EXPECT_EQ(sp.PeerReceive(14, 1000), "Sending...**B0");
  // The line is shared by the whole process and must not keep the descriptor of a pair that is
  // about to go.
  line.Close();
}

TEST(CommandProcessorTest, ComspecOrBinShWithTheSwitchTheyTake) {
  {
    ScopedEnv unset("COMSPEC", std::nullopt);
    EXPECT_EQ(CommandProcessorPath(), "/bin/sh");
    EXPECT_TRUE(CommandProcessorIsPosixShell());
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    ChildStdio io;
    io.Out = p[1];
    ChildResult r = RunCommandProcessor("echo $((40 + 2)); exit 4", io);
    close(p[1]);
    EXPECT_EQ(ReadFromFd(p[0], 100, 2000), "42\n");
    close(p[0]);
    EXPECT_EQ(r.ExitCode, 4);
  }
  {
    // Only the first word is the path; the switch after it is left out.
    ScopedEnv bash("COMSPEC", "/bin/bash --norc");
    EXPECT_EQ(CommandProcessorPath(), "/bin/bash");
    EXPECT_TRUE(CommandProcessorIsPosixShell());
  }
  {
    ScopedEnv dos("COMSPEC", "C:\\COMMAND.COM");
    EXPECT_FALSE(CommandProcessorIsPosixShell());
    // The DOS path names no file here, so the start fails with 2, file not found.
    ChildResult r = RunCommandProcessor("DIR", ChildStdio{});
    EXPECT_FALSE(r.Started);
    EXPECT_EQ(r.StartError, 2);
  }
}

}  // namespace
}  // namespace owlgate::platform
