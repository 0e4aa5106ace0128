/*
 * Exercises CallerLine over socket pairs, a pipe, a pseudo terminal and standard input and output.
 * Most cases hand the line one end of a SocketPair through Adopt and play the caller on the other
 * end. Cases that touch process-wide state, such as signal handlers or the standard streams, run
 * their body in a child through RunInChild. Such a body returns 0 when all is well and a nonzero
 * code for the check that failed, which the parent then compares.
 */
#include "platform/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/exit.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ChildOutcome;
using owlgate::testing::ReadFromFd;
using owlgate::testing::RunInChild;
using owlgate::testing::SocketPair;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

// The counter is an int because an 8-bit one would wrap before reaching 256. The string holds a
// NUL at index 0, so callers must go by its size, not by a terminator.
std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST(CallerLineTest, BadValuesLeaveTheLineClosedWithOneLineEach) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("plain"), ""));
  // The values fail in different ways: no number, not a number, negative, a number with no open
  // descriptor behind it, unknown names, an existing file that is not a terminal, and a path that
  // does not exist.
  const std::string values[] = {
      "",      "fd:",   "fd:abc", "fd:-1",           "fd:1234567890",     "fd:987",
      "stdin", "COM1:", "tcp:x",  dir.File("plain"), dir.File("missing"), "fd:3\x1b[2J",
  };
  ChildOutcome o = RunInChild([&] {
    for (const auto& value : values) {
      // A fresh line for each value keeps one failure from hiding behind the state left by
      // another.
      CallerLine line;
      if (line.Open(value) || line.is_open() || line.CarrierPresent()) return 1;
    }
    return 0;
  });
  ASSERT_TRUE(o.Exited);
  EXPECT_EQ(o.ExitCode, 0) << o.Err;
  // Twelve values must give twelve newlines: a silent refusal or a two-line message both break the
  // count.
  EXPECT_EQ(CountLines(o.Err), static_cast<int>(std::size(values))) << o.Err;
  EXPECT_NE(o.Err.find("OWLGATE_LINE"), std::string::npos);
  EXPECT_EQ(o.Err.find('\x1b'), std::string::npos);  // never echoes control bytes
  EXPECT_TRUE(o.Out.empty());
}

TEST(CallerLineTest, OutputIsCoalescedAndByteExact) {
  SocketPair sp;
  CallerLine line;
  line.Adopt(sp.door());
  // The 256 byte values are followed by 20-byte pieces until 2000 is reached: 88 pieces, so 256 +
  // 1760 = 2016 bytes must arrive in a single write.
  std::string screen = AllByteValues();
  while (screen.size() < 2000) screen += "\x1b[1;37m\xC4\xC4\xC4 Caller \r\n";
  for (char c : screen) line.WriteChar(static_cast<uint8_t>(c));
  EXPECT_EQ(line.write_calls(), 0u);  // nothing written until the door looks
  // Asking for a key is what sends the pending output, even though no key is there; the count
  // going from 0 to 1 shows it.
  EXPECT_FALSE(line.CharReady());
  EXPECT_EQ(line.write_calls(), 1u);
  EXPECT_EQ(sp.PeerReceive(screen.size()), screen);
  line.Flush();  // nothing pending: no further system call
  EXPECT_EQ(line.write_calls(), 1u);
}

TEST(CallerLineTest, PeerBytesOfAnyValueAreReadInOrder) {
  SocketPair sp;
  CallerLine line;
  line.Adopt(sp.door());
  std::string keys = AllByteValues();
  ASSERT_TRUE(sp.PeerSend(keys));
  std::string got;
  // The spin limit turns a lost byte into a failed comparison instead of a test that never ends.
  for (int spins = 0; got.size() < keys.size() && spins < 100000; ++spins) {
    if (line.CharReady()) got.push_back(static_cast<char>(line.ReadChar()));
  }
  EXPECT_EQ(got, keys);
  EXPECT_TRUE(line.CarrierPresent());
}

TEST(CallerLineTest, HangUpIsALostCarrierAfterPendingKeys) {
  SocketPair sp;
  CallerLine line;
  line.Adopt(sp.door());
  ASSERT_TRUE(sp.PeerSend("Q"));
  sp.ClosePeer();
  // The peer is already gone here, yet the key it sent first must still be delivered. The carrier
  // is checked only after that key has been read.
  ASSERT_TRUE(line.CharReady());
  EXPECT_EQ(line.ReadChar(), 'Q');
  EXPECT_FALSE(line.CarrierPresent());
  EXPECT_FALSE(line.CharReady());
  line.WriteChar('x');  // writing to a dead line is harmless
  line.Flush();
  EXPECT_FALSE(line.CarrierPresent());
}

TEST(CallerLineTest, HangupSignalEndsTheCarrier) {
  // A child takes the signal, so neither the handlers nor the hang-up state reach the other tests.
  // The peer stays open throughout, which leaves SIGHUP as the only reason for the carrier to go.
  ChildOutcome o = RunInChild([] {
    InstallSignalHandlers();
    SocketPair sp;
    CallerLine line;
    line.Adopt(sp.door());
    if (!line.CarrierPresent()) return 1;
    raise(SIGHUP);
    return line.CarrierPresent() ? 2 : 0;
  });
  EXPECT_EQ(o.ExitCode, 0);
}

TEST(CallerLineTest, PeerHangingUpMidWriteIsALostCarrierNotASigpipeDeath) {
  // Sockets and pipes need separate runs: send with MSG_NOSIGNAL can hold back SIGPIPE on a
  // socket, but a pipe does not accept send.
  for (bool use_pipe : {false, true}) {
    ChildOutcome o = RunInChild([use_pipe] {
      // The default SIGPIPE disposition is in force: the line itself must
      // keep a dead peer from killing the door.
      signal(SIGPIPE, SIG_DFL);
      int fds[2];
      if (use_pipe) {
        if (pipe(fds) != 0) return 10;
        // With the read end closed, a write to the pipe fails with EPIPE. The write end moves to
        // fds[0] so that both branches leave the descriptor to adopt in the same place.
        close(fds[0]);
        fds[0] = fds[1];
      } else {
        // The released end outlives the pair, which goes out of scope with this block.
        SocketPair sp;
        fds[0] = sp.ReleaseDoor();
      }
      CallerLine line;
      line.Adopt(fds[0], true);
      for (int i = 0; i < 100000; ++i) line.WriteChar('x');
      line.Flush();
      return line.CarrierPresent() ? 2 : 0;
    });
    EXPECT_TRUE(o.Exited) << "signal " << o.Signal;
    EXPECT_EQ(o.ExitCode, 0) << (use_pipe ? "pipe" : "socket");
  }
}

TEST(CallerLineTest, InheritedDescriptorLineIsCloseOnExecAndWorks) {
  SocketPair sp;
  int fd = sp.door();
  // Clearing the flag first means that the FD_CLOEXEC seen in the child can only have been set by
  // Open.
  ASSERT_EQ(fcntl(fd, F_SETFD, 0), 0);
  ChildOutcome o = RunInChild([fd] {
    CallerLine& line = GetCallerLine();
    if (!line.Open("fd:" + std::to_string(fd))) return 1;
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) return 2;
    for (char c : std::string("hello")) line.WriteChar(static_cast<uint8_t>(c));
    // Nothing has flushed the text yet, so Hangup has to send it before it closes the line.
    line.Hangup();
    return line.is_open() ? 3 : 0;
  });
  EXPECT_EQ(o.ExitCode, 0) << o.Err;
  // The parent holds its own copy of the door's end. End of file reaches the peer only when the
  // last copy is closed, so this comes before reading to the end.
  sp.CloseDoor();
  EXPECT_EQ(sp.PeerReceiveAll(1000), "hello");
}

TEST(CallerLineTest, DevicePathIsARawTransparentLine) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  CallerLine line;
  ASSERT_TRUE(line.Open(slave));
  termios tio;
  ASSERT_EQ(tcgetattr(line.fd(), &tio), 0);
  // ICANON would hold keys back until the end of a line, and ECHO would send them back to the
  // caller.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // Bytes a cooked terminal would change (LF to CR LF, ^C, ^S) pass as
  // they are, both ways.
  std::string bytes = "\n\x03\x13\r\xFF\x7F";
  for (char c : bytes) line.WriteChar(static_cast<uint8_t>(c));
  line.Flush();
  EXPECT_EQ(ReadFromFd(master, bytes.size(), 1000), bytes);
  ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  std::string got;
  // At most 200 waits of 10 ms, about two seconds, for the bytes to come through the terminal.
  for (int i = 0; i < 200 && got.size() < bytes.size(); ++i) {
    pollfd p{line.fd(), POLLIN, 0};
    poll(&p, 1, 10);
    while (line.CharReady()) got.push_back(static_cast<char>(line.ReadChar()));
  }
  EXPECT_EQ(got, bytes);
  EXPECT_TRUE(line.CarrierPresent());
  close(master);  // the other side of the pseudo terminal hangs up
  EXPECT_FALSE(line.CarrierPresent());
}

TEST(CallerLineTest, StdioLineReadsStandardInputAndWritesStandardOutput) {
  ChildOutcome o = RunInChild(
      [] {
        CallerLine line;
        if (!line.Open("stdio") || !line.is_stdio() || line.write_fd() != 1) return 1;
        std::string got;
        for (int i = 0; i < 2000 && got.size() < 3; ++i) {
          pollfd p{0, POLLIN, 0};
          poll(&p, 1, 5);
          // Stopping at three keys leaves the end of input unread for the carrier check further
          // down.
          while (got.size() < 3 && line.CharReady()) {
            got.push_back(static_cast<char>(line.ReadChar()));
          }
        }
        for (char c : "got:" + got) line.WriteChar(static_cast<uint8_t>(c));
        // The output goes out first; then the end of standard input is the
        // caller hanging up. The test closes standard input only after its
        // write, which a loaded machine may delay past the reads above.
        for (int i = 0; i < 1000 && line.CarrierPresent(); ++i) {
          pollfd p{0, POLLIN, 0};
          poll(&p, 1, 5);
        }
        return line.CarrierPresent() ? 2 : 0;
      },
      10, std::string("k\x00y", 3));
  EXPECT_EQ(o.ExitCode, 0) << o.Err;
  // The lengths are given because of the NUL: "got:" plus three keys is 7 bytes, while a plain
  // literal would stop after "got:k".
  EXPECT_EQ(o.Out, std::string("got:k\x00y", 7));
}

}  // namespace
}  // namespace owlgate::platform
