#include "terminal/output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/exit.h"
#include "terminal/line_charset.h"
#include "terminal/line_fixture.h"
#include "terminal/session_limits.h"

namespace owlgate {
namespace {

using ::owlgate::testing::ReadFileBytes;
using ::owlgate::testing::RunInChild;
using ::owlgate::testing::TempDir;

std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

using OutputTest = LineTest;

TEST_F(OutputTest, PeerReadsExactlyThePrintedBytes) {
  const std::string all = AllByteValues();
  Print(all);
  Print("");
  Print("\x1B[1;33m\xC4\xC4\xB3 box\r\n\x0C");
  EXPECT_EQ(PeerGets(256 + 17), all + "\x1B[1;33m\xC4\xC4\xB3 box\r\n\x0C");

  // The local screen shows the text too, sequences carried out.
  platform::GetLocalScreen().Clear();
  ResetLocalAnsi();
  Print("\x1B[1;37mHi \xC4\xC4");
  EXPECT_EQ(platform::GetLocalScreen().RowText(0).substr(0, 6), "Hi \xC4\xC4 ");
  EXPECT_EQ(platform::GetLocalScreen().At(0, 0).Attr, 0x0F);
  PeerGets(12);
}

TEST_F(OutputTest, PrintLineEndsTheLineWithinAShortString) {
  struct Case {
    size_t Length;
    std::string Ending;
  } cases[] = {
      {0, "\r\n"}, {10, "\r\n"}, {253, "\r\n"}, {254, "\r"},  // room for the CR only
      {255, ""},                                              // no room for either
      {300, ""},                                              // cut to 255
  };
  for (const Case& c : cases) {
    const std::string text(c.Length, 'x');
    PrintLine(text);
    const std::string want = text.substr(0, 255 - c.Ending.size()) + c.Ending;
    EXPECT_EQ(PeerGets(want.size()), want) << c.Length;
  }
}

TEST_F(OutputTest, ColourAndClearSequences) {
  struct Case {
    uint8_t Color;
    std::string Want;
  } cases[] = {
      {0, "\x1B[30;2m"},  {1, "\x1B[34;2m"},  {2, "\x1B[32;2m"},  {3, "\x1B[36;2m"},
      {4, "\x1B[31;2m"},  {5, "\x1B[35;2m"},  {6, "\x1B[33;2m"},  {7, "\x1B[37;2m"},
      {8, "\x1B[30;1m"},  {9, "\x1B[34;1m"},  {10, "\x1B[32;1m"}, {11, "\x1B[36;1m"},
      {12, "\x1B[31;1m"}, {13, "\x1B[35;1m"}, {14, "\x1B[33;1m"}, {15, "\x1B[37;1m"},
      {16, ""},           {255, ""},
  };
  for (const Case& c : cases) {
    SetColor(c.Color);
    EXPECT_EQ(PeerGets(c.Want.size()), c.Want) << int(c.Color);
  }
  // The local screen takes the colour the caller's terminal would.
  SetColor(9);
  Print("*");
  EXPECT_EQ(platform::GetLocalScreen().At(0, 0).Attr, 0x09);
  PeerGets(8);

  ClearScreen();
  EXPECT_EQ(PeerGets(4), "\x1B[2J");
  Flags().AnsiEnabled = false;
  SetColor(15);
  ClearScreen();
  EXPECT_EQ(PeerGets(5), "\x1B[2J\x0C");
  // Locally the form feed is drawn as its glyph at the top left.
  EXPECT_EQ(platform::GetLocalScreen().At(0, 0).Ch, 0x0C);
  EXPECT_EQ(platform::GetLocalScreen().cursor_col(), 1);
}

TEST_F(OutputTest, EveryByteFromTheCallerIsAKey) {
  const std::string all = AllByteValues();
  ASSERT_TRUE(pair_.PeerSend(all));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(GetKey(), i);
}

TEST_F(OutputTest, CallersKeyWinsOverALocalKeyInTheSamePass) {
  keyboard_.Keys = {'L'};
  ASSERT_TRUE(pair_.PeerSend("R"));
  EXPECT_EQ(GetKey(), 'R');
  EXPECT_TRUE(keyboard_.Keys.empty()) << "the local key is taken and lost";

  keyboard_.Keys = {0, 72};  // an extended key: 0, then its scan code
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 72);
}

TEST_F(OutputTest, CommandLoopsReadAnExtendedKeyWhole) {
  // PgDn is 0, 51h ("Q") and F10 0, 44h ("D"): neither may pass for a letter.
  keyboard_.Keys = {0, 0x51, 'q', 0, 0x44, 'x'};
  EXPECT_EQ(GetCommandKey(), 0);
  EXPECT_EQ(GetCommandKey(), 'Q');  // a plain key, upper-cased
  WaitForAnyKey();
  EXPECT_EQ(GetCommandKey(), 'X');
  EXPECT_TRUE(keyboard_.Keys.empty());

  // Alt-B is 0, 30h ("0"): no digit.
  keyboard_.Keys = {0, 0x30, '5', '\r'};
  EXPECT_EQ(ReadDigits(4), "5");
  EXPECT_EQ(PeerGets(1), "5");
}

TEST_F(OutputTest, ReadDigitsEchoesWhatItKeeps) {
  struct Case {
    uint8_t Max;
    std::string Keys;
    std::string Result;
    std::string Echo;
  } cases[] = {
      {4, "12345\r", "1234", "1234"},
      {4, "12345\x1B", "1234", "1234"},
      {4, "\b\b7\r", "7", "7"},  // backspace on an empty line echoes nothing
      {3, "12\b3\r", "13", "12\b \b3"},
      {4,
       "12\x7F\x7F\x7F"
       "9\r",
       "9", "12\b \b\b \b9"},  // DEL erases like Ctrl-H
      {5, "a1 -2x\xFF\r", "12", "12"},
      {0, "9\r", "", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pair_.PeerSend(c.Keys));
    EXPECT_EQ(ReadDigits(c.Max), c.Result) << c.Keys;
    EXPECT_EQ(PeerGets(c.Echo.size()), c.Echo) << c.Keys;
  }
}

// A screen as the door draws one: a clear, colour changes and lines, about
// 2,000 bytes in dozens of Print calls.
TEST_F(OutputTest, AScreenCostsAHandfulOfWrites) {
  std::string want;
  platform::GetCallerLine().Flush();
  const uint64_t before = LinkWriteCalls();
  ClearScreen();
  want += "\x1B[2J";
  for (int row = 0; row < 24; ++row) {
    SetColor(static_cast<uint8_t>(row % 16));
    Print(std::string(1, static_cast<char>('A' + row)));
    const std::string line(74, static_cast<char>(0xC4));
    PrintLine(line);
    want += "\x1B[3" + std::string(1, "04261537"[row % 8]) + (row % 16 >= 8 ? ";1m" : ";2m");
    want += std::string(1, static_cast<char>('A' + row)) + line + "\r\n";
  }
  ASSERT_GE(want.size(), 2000u);
  EXPECT_EQ(PeerGets(want.size()), want);
  EXPECT_LE(LinkWriteCalls() - before, 5u);
}

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waiting for a key blocks instead of spinning, on an idle keyboard and on
// one that has ended (whose descriptor is always readable).
TEST_F(OutputTest, WaitingForAKeyUsesAlmostNoProcessorTime) {
  struct Case {
    bool KeyboardEnded;
    double WaitSeconds;
  } cases[] = {{false, 2.0}, {true, 0.5}};
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (c.KeyboardEnded) close(fds[1]);
    keyboard_.Fd = fds[0];
    keyboard_.Ended = c.KeyboardEnded;

    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(c.WaitSeconds));
      pair_.PeerSend("k");
    });
    const auto start = std::chrono::steady_clock::now();
    const double cpu_before = ThreadCpuSeconds();
    const uint8_t key = GetKey();
    const double cpu = ThreadCpuSeconds() - cpu_before;
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    caller.join();

    EXPECT_EQ(key, 'k');
    EXPECT_GE(waited.count(), c.WaitSeconds - 0.05);
    EXPECT_LT(cpu, c.WaitSeconds * 0.025) << "keyboard ended: " << c.KeyboardEnded;
    close(fds[0]);
    if (!c.KeyboardEnded) close(fds[1]);
    keyboard_.Fd = -1;
  }
}

// The ways a caller goes away, each run in a child process: it must end with
// exit code 0 through the exit hooks, with "Carrier Lost!" for the operator
// on standard error only.
TEST_F(OutputTest, LostCallerEndsTheDoor) {
  enum Peer { kStaysOn, kHangsUpFirst, kHangsUpLater };
  struct Case {
    const char* Name;
    Peer PeerDoes;
    std::function<void()> Act;  // in the child
  } cases[] = {
      {"hang-up, then an empty Print", kHangsUpFirst, [] { Print(""); }},
      {"hang-up, then GetKey", kHangsUpFirst, [] { GetKey(); }},
      {"hang-up in the middle of a long write", kHangsUpLater,
       [] {
         for (int i = 0; i < 40000; ++i) Print(std::string(250, 'z'));
       }},
      {"SIGHUP", kStaysOn,
       [] {
         raise(SIGHUP);
         Print("never shown");
       }},
      {"SIGTERM while waiting for a key", kStaysOn,
       [] {
         std::thread([] {
           std::this_thread::sleep_for(std::chrono::milliseconds(200));
           kill(getpid(), SIGTERM);
         }).detach();
         GetKey();
       }},
      {"local session whose keyboard ends", kStaysOn,
       [] {
         Flags().RemoteActive = false;
         keyboard_.Ended = true;
         GetKey();
       }},
  };
  for (const Case& c : cases) {
    ::owlgate::testing::SocketPair pair;
    InitRemoteLinkOnFd(pair.door());
    OpenLink(1, 0, 0, 0);
    Flags().RemoteActive = true;
    keyboard_ = FakeKeyboard();
    TempDir dir;
    const std::string marks = dir.File("marks");

    if (c.PeerDoes == kHangsUpFirst) pair.ClosePeer();
    std::thread hang_up;
    if (c.PeerDoes == kHangsUpLater) {
      // shutdown reaches the socket itself, so the child's inherited copy
      // of the caller's end does not keep the line up.
      hang_up = std::thread([fd = pair.peer()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shutdown(fd, SHUT_RDWR);
      });
    }
    auto outcome = RunInChild(
        [&] {
          platform::InstallSignalHandlers();
          SetCarrierLostHandler([&] { ::owlgate::testing::WriteFileBytes(marks, "handler "); });
          platform::AddExitHook(
              [&] { ::owlgate::testing::WriteFileBytes(marks, ReadFileBytes(marks) + "hook"); });
          c.Act();
          return 99;
        },
        10);
    if (hang_up.joinable()) hang_up.join();

    EXPECT_TRUE(outcome.Exited) << c.Name << ": signal " << outcome.Signal;
    EXPECT_EQ(outcome.ExitCode, 0) << c.Name;
    EXPECT_EQ(outcome.Err, "Carrier Lost!\n") << c.Name;
    EXPECT_EQ(outcome.Out, "") << c.Name;
    EXPECT_EQ(ReadFileBytes(marks), "handler hook") << c.Name;
    if (c.PeerDoes == kStaysOn) {
      // Operator texts never reach the caller.
      EXPECT_EQ(pair.PeerReceiveAll(100).find("Carrier"), std::string::npos) << c.Name;
    }
    CloseLink();
  }
}

TEST_F(OutputTest, RawConsoleGetsTheCallersByteStream) {
  auto outcome = RunInChild([] {
    platform::SetConsoleMode(platform::ConsoleMode::kRaw);
    Print("\x1B[2Jraw \xC4");
    PrintLine("!");
    platform::ConsoleRefresh();
    return 0;
  });
  EXPECT_EQ(outcome.Out, "\x1B[2Jraw \xC4!\r\n");
  EXPECT_EQ(outcome.Err, "");
}

// A clock on which every look at the tick counter is `step` ticks later:
// the caller's minutes run out in a few passes of the key wait.
class RushingClock : public platform::FakeClock {
 public:
  explicit RushingClock(uint32_t step) : step_(step) {}
  uint32_t Ticks() override {
    AdvanceTicks(step_);
    return FakeClock::Ticks();
  }

 private:
  uint32_t step_;
};

// The caller's time left ends the wait for a key like a lost carrier, after
// a warning, however much the caller types; the idle bound is off here.
TEST_F(OutputTest, TimeLeftWarnsThenEndsTheSessionAsALostCarrier) {
  auto outcome = RunInChild(
      [&] {
        // Half a minute per look, counted from just below the wrap of the
        // tick counter.
        auto clock = std::make_unique<RushingClock>(546);
        clock->SetTicks(0xFFFFFF00u);
        platform::SetClock(std::move(clock));
        SetCarrierLostHandler([] {
          platform::OperatorMessage(SessionEndReason() == SessionEnd::kTimeUp ? "time up"
                                                                              : "other");
        });
        StartSessionLimits(/*minutes_left=*/3, /*idle_seconds=*/0);
        for (;;) {
          keyboard_.Keys.push_back('x');
          GetKey();
        }
        return 99;
      },
      10);
  EXPECT_TRUE(outcome.Exited);
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Err, "time up\nCarrier Lost!\n");
  const std::string seen = pair_.PeerReceiveAll(200);
  const size_t warned = seen.find("\r\nYour time is almost up: less than a minute left.\r\n");
  const size_t ended = seen.find("\r\nYour time is up. Goodbye!\r\n");
  ASSERT_NE(warned, std::string::npos) << seen;
  ASSERT_NE(ended, std::string::npos) << seen;
  EXPECT_LT(warned, ended);
  EXPECT_EQ(seen.find("almost up", seen.find("almost up") + 1), std::string::npos) << "warned once";
}

// With the UTF-8 line the caller gets the CP437 screens as UTF-8 (control
// bytes and sequences as they are), and the caller's UTF-8 keys come back
// as CP437; a character CP437 lacks, or a broken sequence, is no key.
TEST_F(OutputTest, Utf8LineTranslatesScreensAndKeys) {
  SetLineCharset(LineCharset::kUtf8);
  Print("\x1B[2J\xC4\xDB\xB3 caf\x82\r\n");
  EXPECT_EQ(PeerGets(4 + 9 + 7), "\x1B[2J\u2500\u2588\u2502 caf\u00E9\r\n");
  // The local screen draws the CP437 bytes.
  EXPECT_EQ(platform::GetLocalScreen().RowText(0).substr(0, 8), "\xC4\xDB\xB3 caf\x82");
  struct Case {
    std::string Sent;
    uint8_t Key;
  } cases[] = {
      {"\u00E9", 0x82},  // é
      {"\u2591", 0xB0},  // ░
      {"\u20AC"
       "x",
       'x'},            // € has no CP437 byte: dropped
      {"\xC3(y", 'y'},  // a broken sequence is dropped with the byte that broke it
      {"\x7F", 0x7F},   // DEL stays DEL
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pair_.PeerSend(c.Sent));
    EXPECT_EQ(GetKey(), c.Key) << c.Sent;
  }
  SetLineCharset(LineCharset::kCp437);
}

}  // namespace
}  // namespace owlgate
