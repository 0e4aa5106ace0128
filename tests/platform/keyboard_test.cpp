/*
 * Covers keyboard input from the decoding of escape sequences up to whole processes reading keys.
 * MatchKeySequence is tested by table, without a terminal. The real keyboard runs in child
 * processes, since it changes terminal settings and reads standard input; one group feeds plain
 * bytes, the other types on a pseudo terminal and compares its settings before and after. The last
 * test swaps in a ScriptedKeyboard through SetKeyboard and takes it out again.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/exit.h"
#include "platform/key_sequence.h"
#include "pty_fixture.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ChildOutcome;
using owlgate::testing::PseudoTerminal;
using owlgate::testing::RunInChild;

TEST(KeySequenceTest, TerminalSequencesBecomeScanCodes) {
  struct {
    const char* Seq;
    // Bytes the match uses up, 0 for no match. In "\x1b[Axyz" it is 3, so xyz stays for later
    // keys.
    size_t Length;
    int Scan;
    bool Incomplete;
  } cases[] = {
      {"\x1b[A", 3, 72, false},
      {"\x1b[B", 3, 80, false},
      {"\x1b[C", 3, 77, false},
      {"\x1b[D", 3, 75, false},
      {"\x1bOA", 3, 72, false},
      {"\x1b[H", 3, 71, false},
      {"\x1b[F", 3, 79, false},
      {"\x1b[1~", 4, 71, false},
      {"\x1b[4~", 4, 79, false},
      {"\x1b[2~", 4, 82, false},
      {"\x1b[3~", 4, 83, false},
      {"\x1b[5~", 4, 73, false},
      {"\x1b[6~", 4, 81, false},
      {"\x1bOP", 3, 59, false},
      {"\x1bOS", 3, 62, false},
      {"\x1b[11~", 5, 59, false},
      {"\x1b[15~", 5, 63, false},
      {"\x1b[17~", 5, 64, false},
      {"\x1b[21~", 5, 68, false},
      {"\x1b[23~", 5, 133, false},
      {"\x1b[24~", 5, 134, false},
      {"\x1b[[A", 4, 59, false},
      {"\x1b[[E", 4, 63, false},
      {"\x1b[1;5A", 6, 72, false},
      {"\x1b[Axyz", 3, 72, false},
      // Incomplete: more bytes may finish them.
      {"\x1b", 0, -1, true},
      {"\x1b[", 0, -1, true},
      {"\x1b[1", 0, -1, true},
      {"\x1bO", 0, -1, true},
      // Not keys: the ESC stands alone.
      {"\x1bx", 0, -1, false},
      {"\x1b[99~", 0, -1, false},
      {"\x1b[Z", 0, -1, false},
      {"\x1bOz", 0, -1, false},
      {"\x1b[12345678901234567", 0, -1, false},
  };
  for (const auto& c : cases) {
    SequenceMatch m = MatchKeySequence(c.Seq);
    // Adding 1 skips the ESC, so a failure message prints readable text such as [A and does not
    // send a sequence to the terminal.
    EXPECT_EQ(m.Length, c.Length) << c.Seq + 1;
    // Scan has meaning only with a match; the -1 in the other rows is never compared.
    if (c.Length > 0) {
      EXPECT_EQ(m.Scan, c.Scan) << c.Seq + 1;
    }
    EXPECT_EQ(m.Incomplete, c.Incomplete) << c.Seq + 1;
  }
}

// Reads keys until standard input ends, writing them to standard output.
int EchoKeysUntilEnd() {
  InitKeyboard(false);
  LocalKeyboard& kb = GetKeyboard();
  std::string keys;
  // The cap on rounds, each waiting up to 10 ms in poll, keeps a keyboard that never reports its
  // end from hanging the child.
  for (int i = 0; i < 1000 && !kb.AtEnd(); ++i) {
    pollfd p{kb.PollFd(), POLLIN, 0};
    // PollFd can turn to -1 at the end of input; a count of 0 then makes poll a plain wait.
    poll(&p, kb.PollFd() >= 0 ? 1 : 0, 10);
    while (kb.KeyReady()) keys.push_back(static_cast<char>(kb.ReadKey()));
  }
  // Exit code 1 means the end was not reported properly, 2 that the keys could not all be written.
  if (!kb.AtEnd() || kb.PollFd() != -1) return 1;
  ssize_t n = write(1, keys.data(), keys.size());
  return n == static_cast<ssize_t>(keys.size()) ? 0 : 2;
}

TEST(KeyboardTest, ScriptedInputGivesItsBytesAsKeysThenEnds) {
  // The length 8 is needed because of the NUL. The final FFh must come through as a key and not be
  // taken for an end marker.
  std::string input("dq\x1b[A\r\x00\xff", 8);
  ChildOutcome o = RunInChild(EchoKeysUntilEnd, 10, input);
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_EQ(o.Out, input);                            // no sequence translation off a terminal
  ChildOutcome empty = RunInChild(EchoKeysUntilEnd);  // stdin is /dev/null
  EXPECT_EQ(empty.ExitCode, 0);
  EXPECT_EQ(empty.Out, "");
}

TEST(KeyboardTest, TerminalIsRawWhileRunningAndRestoredOnTheWayOut) {
  PseudoTerminal pty;
  termios before;
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  // The child reports through this pipe and not the terminal, so that the terminal output can be
  // checked for echo.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  int pid = pty.Spawn([&] {
    close(report[0]);
    InitKeyboard(false);
    LocalKeyboard& kb = GetKeyboard();
    termios now;
    tcgetattr(0, &now);
    std::string keys = (now.c_lflag & (ICANON | ECHO)) == 0 ? "raw:" : "cooked:";
    if (write(report[1], keys.data(), keys.size()) < 0) return 3;
    keys.clear();
    // Up, a key, F1 (SS3), F5 (CSI), Delete, a lone ESC, then 'q' to stop.
    while (keys.empty() || keys.back() != 'q') {
      pollfd p{kb.PollFd(), POLLIN, 0};
      poll(&p, 1, 100);
      while (kb.KeyReady()) keys.push_back(static_cast<char>(kb.ReadKey()));
    }
    if (write(report[1], keys.data(), keys.size()) < 0) return 3;
    Terminate(0);  // the exit hook restores the terminal
  });
  // The parent's copy of the write end has to go, or the pipe would never reach its end after the
  // child exits.
  close(report[1]);
  // Typing starts only after this report; bytes sent earlier would meet the terminal's line
  // editing and echo.
  std::string hello = owlgate::testing::ReadFromFd(report[0], 4, 5000);
  ASSERT_EQ(hello, "raw:");
  std::string typed = "\x1b[Ax\x1bOP\x1b[15~\x1b[3~";
  ASSERT_EQ(write(pty.master(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Gives the child time to take the first batch, so the next ESC arrives by itself.
  usleep(100000);
  ASSERT_EQ(write(pty.master(), "\x1b", 1), 1);
  usleep(150000);  // long enough for the ESC to stand alone
  ASSERT_EQ(write(pty.master(), "q", 1), 1);
  EXPECT_EQ(pty.Wait(pid), 0);
  std::string keys = owlgate::testing::ReadFromFd(report[0], 100, 1000);
  close(report[0]);
  // A special key arrives as two keys, 0 and its scan code: Up is 0, 48h (72) and F1 is 0, 3Bh
  // (59). Four such pairs plus x, ESC and q make 11 bytes.
  EXPECT_EQ(keys, std::string("\0\x48x\0\x3b\0\x3f\0\x53\x1bq", 11));
  termios after;
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_TRUE(pty.output().empty());  // raw mode echoes nothing
}

TEST(KeyboardTest, TerminalIsRestoredEvenWhenTheProcessEndsOtherwise) {
  for (int way : {0, 1}) {
    PseudoTerminal pty;
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    int pid = pty.Spawn([way] {
      InitKeyboard(false);
      termios now;
      tcgetattr(0, &now);
      // Code 3 tells a terminal that never became raw from the expected 4; otherwise the settings
      // check below would pass without proving anything.
      if ((now.c_lflag & ICANON) != 0) return 3;
      if (way == 0) std::exit(4);  // ways out that skip the exit hooks
      std::abort();
    });
    int code = pty.Wait(pid);
    // abort ends the child by a signal, so there is no exit code and Wait gives -1.
    EXPECT_EQ(code, way == 0 ? 4 : -1);
    termios after;
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "way " << way;
  }
}

TEST(KeyboardTest, ScriptedKeyboardForTests) {
  ScriptedKeyboard kb;
  kb.Push("ab");
  // The keyboard is passed by pointer to a local object, so it must be taken out again before this
  // test returns.
  SetKeyboard(&kb);
  EXPECT_TRUE(GetKeyboard().KeyReady());
  EXPECT_EQ(GetKeyboard().ReadKey(), 'a');
  kb.SetEnded(true);
  // The end shows only once the queue is empty as well: b is still unread here, and AtEnd turns
  // true after it is taken.
  EXPECT_FALSE(GetKeyboard().AtEnd());  // a key is still waiting
  EXPECT_EQ(GetKeyboard().ReadKey(), 'b');
  EXPECT_TRUE(GetKeyboard().AtEnd());
  SetKeyboard(nullptr);
  EXPECT_FALSE(GetKeyboard().KeyReady());
}

}  // namespace
}  // namespace owlgate::platform
