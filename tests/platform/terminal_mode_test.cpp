// Raw mode of the caller's terminal, as the node launcher sets it before
// the door starts and gives it back afterwards, on a real pseudo terminal.
#include "platform/terminal_mode.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "pty_fixture.h"

namespace owlgate::platform {
namespace {

TEST(TerminalModeTest, ATerminalGoesRawAndComesBackAndOtherLinesAreLeftAlone) {
  testing::PseudoTerminal pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);  // a fresh terminal echoes and edits lines
  {
    RawTerminalMode raw;
    ASSERT_TRUE(raw.Enter(pty.slave()));
    termios now{};
    ASSERT_EQ(tcgetattr(pty.slave(), &now), 0);
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  }  // restored at destruction
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  RawTerminalMode not_a_terminal;
  EXPECT_FALSE(not_a_terminal.Enter(pair[0]));
  EXPECT_FALSE(not_a_terminal.active());
  EXPECT_TRUE(SameFile(pair[0], pair[0]));
  EXPECT_FALSE(SameFile(pair[0], pair[1]));
  EXPECT_TRUE(SameFile(pty.slave(), pty.slave()));
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace owlgate::platform
