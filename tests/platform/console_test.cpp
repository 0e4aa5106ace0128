#include "platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/exit.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "pty_fixture.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ChildOutcome;
using owlgate::testing::PseudoTerminal;
using owlgate::testing::RunInChild;
using owlgate::testing::ScopedEnv;

std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

TEST(Cp437Test, GlyphsOfTheWholeCodePage) {
  struct {
    uint8_t Ch;
    char32_t Cp;
  } cases[] = {
      {0x01, U'☺'}, {0x03, U'♥'}, {0x10, U'►'}, {0x1B, U'←'}, {0x1F, U'▼'}, {' ', U' '},
      {'A', U'A'},  {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'},
      {0xB3, U'│'}, {0xC4, U'─'}, {0xC5, U'┼'}, {0xCD, U'═'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, 0xA0},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.Ch), c.Cp) << int{c.Ch};
}

TEST(TtyRendererTest, SgrFollowsThePcAttribute) {
  EXPECT_EQ(SgrForAttribute(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(SgrForAttribute(0x1E), "\x1b[0;93;44m");    // yellow on blue
  EXPECT_EQ(SgrForAttribute(0x4F), "\x1b[0;97;41m");    // white on red
  EXPECT_EQ(SgrForAttribute(0x83), "\x1b[0;36;40;5m");  // blinking cyan
  EXPECT_EQ(SgrForAttribute(0x61), "\x1b[0;34;43m");    // blue on brown
}

TEST(TtyRendererTest, RedrawsOnlyWhatChanged) {
  LocalScreen screen;
  std::array<Cell, 2000> shown{};
  std::string full = RenderScreenChanges(screen, shown, true);
  EXPECT_EQ(full.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(RenderScreenChanges(screen, shown, false), "\x1b[1;1H");  // cursor only
  screen.MoveCursor(4, 9);
  screen.SetAttribute(0x1F);
  screen.PutChar(0xC4);
  screen.PutChar(0xC4);
  EXPECT_EQ(RenderScreenChanges(screen, shown, false),
            "\x1b[5;10H\x1b[0;97;44m" + Utf8(U'─') + Utf8(U'─') + "\x1b[5;12H");
  EXPECT_EQ(RenderScreenChanges(screen, shown, false), "\x1b[5;12H");
}

TEST(ConsoleTest, RawConsoleCopiesTheStreamExactlyAndKeepsOperatorTextApart) {
  ScopedEnv unset("OWLGATE_CONSOLE", std::nullopt);
  std::string stream;
  for (int i = 0; i < 256; ++i) stream.push_back(static_cast<char>(i));
  for (int i = 0; i < 40; ++i) stream += "\x1b[1;33m\xC4\xC4 more text to pass the buffer \r\n";
  ChildOutcome o = RunInChild([&] {
    InitConsole(false);  // standard output is a pipe: raw by default
    if (GetConsoleMode() != ConsoleMode::kRaw) return 1;
    for (size_t i = 0; i < stream.size(); ++i) {
      ConsoleStreamByte(static_cast<uint8_t>(stream[i]));
      if (i == 300) OperatorMessage("Carrier Lost!");
    }
    Terminate(0);  // pending raw bytes are written on the way out
  });
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_EQ(o.Out, stream);
  EXPECT_EQ(o.Err, "Carrier Lost!\n");
}

TEST(ConsoleTest, ModeChoices) {
  struct {
    const char* Env;
    bool StdioLine;
    ConsoleMode Mode;
    bool Complains;
  } cases[] = {
      {nullptr, false, ConsoleMode::kRaw, false}, {"none", false, ConsoleMode::kNone, false},
      {"TTY", false, ConsoleMode::kTty, false},   {"raw", true, ConsoleMode::kNone, false},
      {"fancy", false, ConsoleMode::kRaw, true},
  };
  for (const auto& c : cases) {
    ScopedEnv env("OWLGATE_CONSOLE", c.Env ? std::optional<std::string>(c.Env) : std::nullopt);
    ChildOutcome o = RunInChild([&] {
      InitConsole(c.StdioLine);
      ConsoleStreamByte('x');
      ConsoleRefresh();
      return static_cast<int>(GetConsoleMode());
    });
    EXPECT_EQ(o.ExitCode, static_cast<int>(c.Mode)) << (c.Env ? c.Env : "unset");
    if (c.Mode == ConsoleMode::kTty) {
      EXPECT_EQ(o.Out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);  // the mirror, not the stream
    } else {
      EXPECT_EQ(o.Out, c.Mode == ConsoleMode::kRaw ? "x" : "");
    }
    EXPECT_EQ(!o.Err.empty(), c.Complains) << o.Err;
  }
}

TEST(ConsoleTest, TtyConsoleMirrorsTheScreenInUtf8AndRestoresColours) {
  ScopedEnv unset("OWLGATE_CONSOLE", std::nullopt);
  PseudoTerminal pty;
  int pid = pty.Spawn([] {
    InitConsole(false);  // standard output is a terminal: tty by default
    if (GetConsoleMode() != ConsoleMode::kTty) return 1;
    LocalScreen& s = GetLocalScreen();
    s.SetAttribute(0x1E);
    for (uint8_t c : {0xDA, 0xC4, 0xBF}) s.PutChar(c);
    ConsoleStreamByte('!');  // the raw stream is not shown in tty mode
    ConsoleRefresh();
    ConsoleRefresh();  // nothing changed: nothing drawn
    // An outside program may scribble on the terminal: redraw it all after.
    RunProgram({"/bin/true"}, ChildStdio{});
    ConsoleRefresh();
    Terminate(0);
  });
  EXPECT_EQ(pty.Wait(pid), 0);
  const std::string& out = pty.output();
  EXPECT_NE(out.find("\x1b[0;93;44m" + Utf8(U'┌') + Utf8(U'─') + Utf8(U'┐')), std::string::npos)
      << out;
  EXPECT_EQ(out.find('!'), std::string::npos);
  size_t first = out.find("\x1b[2J");
  ASSERT_NE(first, std::string::npos);
  size_t second = out.find("\x1b[2J", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J", second + 1), std::string::npos);
  // On the way out the terminal gets its normal colours back, below the
  // door's screen.
  size_t reset = out.rfind("\x1b[0m\x1b[25;1H");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_GT(reset, out.find(Utf8(U'┐')));
}

TEST(ConsoleTest, OutputWithoutKeyWaitsStillReachesTheOperator) {
  ScopedEnv unset("OWLGATE_CONSOLE", std::nullopt);
  PseudoTerminal pty;
  int pid = pty.Spawn([] {
    InitConsole(false);
    LocalScreen& s = GetLocalScreen();
    // A progress bar drawn during long work: no key wait, no exit hooks.
    for (int i = 0; i < 3; ++i) {
      s.PutChar(0xDB);
      ConsoleStreamByte(0xDB);
      usleep(120000);
    }
    return 0;  // Spawn _exits: no exit hooks, no final refresh
  });
  EXPECT_EQ(pty.Wait(pid), 0);
  // Every block of the bar reached the terminal (each in its own redraw).
  int blocks = 0;
  const std::string block = Utf8(U'█');
  for (size_t at = pty.output().find(block); at != std::string::npos;
       at = pty.output().find(block, at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 3) << pty.output();
}

}  // namespace
}  // namespace owlgate::platform
