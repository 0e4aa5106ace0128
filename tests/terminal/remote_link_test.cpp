/*
 * Exercises the link between the door and a remote caller: picking a rate code, taking the line
 * named by OWLGATE_LINE, moving bytes both ways and letting the line go. Cases that read the
 * environment or call Terminate run in a child process and are judged by its exit code, its
 * standard error and what the caller's end receives. The LineTest cases use pair_, whose peer end
 * plays the caller. The link is process-wide state: OpenLink gives it a port, and CloseLink,
 * Logoff or the exit hook ends it.
 */
#include "terminal/remote_link.h"

#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <string>

#include "platform/exit.h"
#include "terminal/line_fixture.h"
#include "terminal/remote_stream.h"

namespace owlgate {
namespace {

using ::owlgate::testing::RunInChild;
using ::owlgate::testing::ScopedEnv;
using ::owlgate::testing::SocketPair;

// The fixed code is compared as a signed byte: 8 beats a connect code of 5, 7 gives way to it, and
// 0xFF counts as below zero, so connect code 2 is used.
TEST(RemoteLinkRateTest, FixedPortRateWinsOnlyAboveSeven) {
  struct Case {
    uint8_t Fixed;
    uint8_t Connect;
    int8_t Want;
  } cases[] = {
      {8, 5, 8},    {20, 1, 20}, {7, 5, 5}, {0, 3, 3}, {0x80, 5, 5},  // -128 as a signed byte
      {0xFF, 2, 2},                                                   // -1
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenRateCode(c.Fixed, c.Connect), c.Want) << int(c.Fixed) << ' ' << int(c.Connect);
}

// Without a line the door services are absent: the door runs locally. A
// line that is named but cannot be used ends the run: the caller waits on it.
TEST(RemoteLinkAbsentTest, MissingLineIsLocalAndBadLineIsFatal) {
  struct Case {
    const char* Line;  // nullptr: OWLGATE_LINE unset
    bool Fatal;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {"fd:", true},
      {"fd:x7", true},
      {"fd:999", true},
      {"bogus", true},
      {"/nonexistent/ttyS9", true},
      {"/etc/passwd", true},
  };
  for (const Case& c : cases) {
    auto outcome = RunInChild([&] {
      // The child starts with the parent's process-wide line state; an open line left there would
      // hide the absence being tested.
      platform::GetCallerLine().Close();
      ScopedEnv env("OWLGATE_LINE", c.Line ? std::optional<std::string>(c.Line) : std::nullopt);
      const bool present = InitRemoteLink();
      OpenLink(2, 0, 0, 0);
      // Without a line the carrier must still count as present, or a local session would look like
      // a lost caller. Exit code 7 marks a failed check here.
      const bool ok = !present && !LinkPresent() && LinkOpenPort() == 0 && CarrierPresent() &&
                      !CharReady() && GetSessionBlock() == nullptr;
      WriteChar('x');  // no line: dropped, never a crash
      Logoff();
      CloseLink();
      return ok ? 0 : 7;
    });
    const std::string what = c.Line ? c.Line : "(unset)";
    if (c.Fatal) {
      EXPECT_EQ(outcome.ExitCode, kBadLineExitCode) << what;
      EXPECT_EQ(outcome.Err.rfind("owlgate: OWLGATE_LINE", 0), 0u) << outcome.Err;
      // The first newline must be the last character. On empty text both sides equal npos, so the
      // prefix check above is what catches a missing message.
      EXPECT_EQ(outcome.Err.find('\n'), outcome.Err.size() - 1) << "one line: " << outcome.Err;
    } else {
      EXPECT_EQ(outcome.ExitCode, 0) << what;
      EXPECT_EQ(outcome.Err, "") << what;
    }
  }
}

TEST(RemoteLinkTest, LineHandedOverAsAnInheritedDescriptor) {
  SocketPair pair;
  auto outcome = RunInChild([&] {
    platform::GetCallerLine().Close();
    ScopedEnv env("OWLGATE_LINE", "fd:" + std::to_string(pair.door()));
    // Codes 1 and 2 tell a failed setup from a failed open.
    if (!InitRemoteLink() || !LinkPresent() || GetSessionBlock() == nullptr) return 1;
    OpenLink(3, OpenRateCode(8, 5), 0x1234, -1);
    if (LinkOpenPort() != 3 || !CarrierPresent()) return 2;
    for (char c : std::string("hello")) WriteChar(static_cast<uint8_t>(c));
    // Nothing flushes explicitly, so "hello" has to go out on the way through Terminate.
    platform::Terminate(0);
  });
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
  EXPECT_EQ(outcome.Err, "");
  EXPECT_EQ(pair.PeerReceive(5, 1000), "hello");
}

using RemoteLinkLineTest = LineTest;

TEST_F(RemoteLinkLineTest, CharactersBothWays) {
  // 0xFF must arrive as 255, not be taken for an end-of-input value of -1.
  ASSERT_TRUE(pair_.PeerSend("a\xFF"));
  ASSERT_TRUE(CharReady());
  EXPECT_EQ(ReadChar(), 'a');
  ASSERT_TRUE(CharReady());
  EXPECT_EQ(ReadChar(), 0xFF);
  EXPECT_FALSE(CharReady());
  WriteChar(0);
  WriteChar(0x1B);
  // The explicit length keeps the leading NUL, where a plain literal would give an empty string.
  EXPECT_EQ(PeerGets(2), std::string("\0\x1B", 2));
  EXPECT_TRUE(CarrierPresent());
  pair_.ClosePeer();
  EXPECT_FALSE(CarrierPresent());
}

TEST_F(RemoteLinkLineTest, StreamsOnTheLink) {
  RemoteOutput() << "stream " << 42 << std::flush;
  EXPECT_EQ(PeerGets(9), "stream 42");
  ASSERT_TRUE(pair_.PeerSend("xy"));
  EXPECT_EQ(RemoteInput().get(), 'x');
  EXPECT_EQ(RemoteInput().get(), 'y');
  pair_.ClosePeer();
  EXPECT_EQ(RemoteInput().get(), std::char_traits<char>::eof());
  // Reading at the end sets eofbit and failbit, which would make later reads on this stream fail.
  RemoteInput().clear();
}

TEST_F(RemoteLinkLineTest, CloseLinkReleasesTheLineOnlyWhenItWasOpened) {
  OpenLink(0, 0, 0, 0);  // port 0: nothing opened
  EXPECT_EQ(LinkOpenPort(), 0);
  CloseLink();
  EXPECT_TRUE(platform::GetCallerLine().is_open());

  OpenLink(2, 0, 0, 0);
  WriteChar('q');
  CloseLink();
  CloseLink();  // a second close is harmless
  EXPECT_EQ(LinkOpenPort(), 0);
  EXPECT_FALSE(platform::GetCallerLine().is_open());
  // Pending output went out before the line was released.
  EXPECT_EQ(pair_.PeerReceiveAll(500), "q");
}

TEST_F(RemoteLinkLineTest, LogoffClearsTheSessionFlagAndHangsUp) {
  uint8_t* block = GetSessionBlock();
  ASSERT_NE(block, nullptr);
  block[kSessionBlockLogoffFlag] = 1;
  // The neighbouring byte is set too, to show that Logoff clears one byte and no more.
  block[kSessionBlockLogoffFlag + 1] = 1;
  WriteChar('b');
  WriteChar('y');
  WriteChar('e');
  // Pending output must reach the caller before Logoff hangs up, so "bye" is read between the two
  // calls.
  PrepareLogoff();
  EXPECT_EQ(pair_.PeerReceive(3, 1000), "bye");
  Logoff();
  EXPECT_EQ(block[kSessionBlockLogoffFlag], 0);
  EXPECT_EQ(block[kSessionBlockLogoffFlag + 1], 1);
  EXPECT_EQ(pair_.PeerReceiveAll(1000), "") << "the caller sees the end of the stream";
  EXPECT_FALSE(CarrierPresent());
}

// However the door ends, the exit hook flushes and closes the link.
TEST_F(RemoteLinkLineTest, ExitHookClosesTheLink) {
  // The return type is spelled out because the body has no return statement and would otherwise
  // deduce void.
  auto outcome = RunInChild([]() -> int {
    for (char c : std::string("last words")) WriteChar(static_cast<uint8_t>(c));
    platform::Terminate(3);
  });
  EXPECT_EQ(outcome.ExitCode, 3);
  EXPECT_EQ(pair_.PeerReceive(10, 1000), "last words");
}

}  // namespace
}  // namespace owlgate
