// A door session on a socket pair: the door end is the caller's line through
// the door services link, the test holds the caller's end; the local
// keyboard is a fake the test fills.
#ifndef OWLGATE_TESTS_TERMINAL_LINE_FIXTURE_H_
#define OWLGATE_TESTS_TERMINAL_LINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "common/door_flags.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/screen.h"
#include "support/test_util.h"
#include "terminal/ansi.h"
#include "terminal/remote_link.h"

namespace owlgate {

class FakeKeyboard : public platform::LocalKeyboard {
 public:
  bool KeyReady() override { return !Keys.empty(); }
  uint8_t ReadKey() override {
    const uint8_t k = Keys.front();
    Keys.pop_front();
    return k;
  }
  bool AtEnd() override { return Ended && Keys.empty(); }
  int PollFd() const override { return Fd; }

  std::deque<uint8_t> Keys;
  bool Ended = false;
  int Fd = -1;
};

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetConsoleMode(platform::ConsoleMode::kNone);
    keyboard_ = FakeKeyboard();
    platform::SetKeyboard(&keyboard_);
    InitRemoteLinkOnFd(pair_.door());
    OpenLink(1, 0, 0, 0);
    Flags().RemoteActive = true;
    Flags().AnsiEnabled = true;
    platform::GetLocalScreen().SetAttribute(0x07);
    platform::GetLocalScreen().Clear();
  }
  void TearDown() override { CloseLink(); }

  // What the caller's end receives of the door's output so far: exactly
  // `count` bytes are expected, and nothing after them.
  std::string PeerGets(size_t count) {
    platform::GetCallerLine().Flush();
    std::string got = pair_.PeerReceive(count, 2000);
    if (got.size() == count) got += pair_.PeerReceive(1, 50);
    return got;
  }

  static FakeKeyboard keyboard_;
  ::owlgate::testing::SocketPair pair_;
};

inline FakeKeyboard LineTest::keyboard_;

}  // namespace owlgate

#endif  // OWLGATE_TESTS_TERMINAL_LINE_FIXTURE_H_
