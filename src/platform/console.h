// How the local screen is shown to the system operator, chosen by
// OWLGATE_CONSOLE:
//   tty  (default when stdout is a terminal): the screen is mirrored onto the
//        terminal with UTF-8 glyphs and SGR colours, redrawing what changed;
//   raw  (default otherwise): the door's output stream, the exact bytes a
//        caller receives, is copied to stdout, so a scripted run is captured;
//   none: nothing is shown.
// Texts for the system operator only go to standard error (OperatorMessage).
#ifndef OWLGATE_PLATFORM_CONSOLE_H_
#define OWLGATE_PLATFORM_CONSOLE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace owlgate::platform {

enum class ConsoleMode { kTty, kRaw, kNone };

// Reads OWLGATE_CONSOLE (and whether stdout is a terminal) once; `stdio_line`
// forces kNone (standard output is then the caller's line).
void InitConsole(bool stdio_line);
ConsoleMode GetConsoleMode();
void SetConsoleMode(ConsoleMode mode);  // tests

// One byte of the door's output stream (after it was drawn on the local
// screen): copied to stdout in raw mode.
void ConsoleStreamByte(uint8_t ch);
// Brings the tty mirror up to date with the local screen (called before the
// door waits for a key and at exit), and writes pending raw bytes.
void ConsoleRefresh();
// The terminal may show something else now (an outside program wrote to
// it): the next refresh redraws the whole tty mirror.
void ConsoleInvalidate();

// A line for the system operator only: standard error, never to the caller
// and never into the raw stream; a newline is appended.
void OperatorMessage(std::string_view line);
// The same, for a line the operator must not miss (an outside program that
// could not start or was stopped): on the tty mirror the next screen would
// draw over it, so it is written once more, below the door's last screen,
// when the door ends.
void OperatorMessageToKeep(std::string_view line);

// CP437 byte to its Unicode code point (for the tty renderer and tools).
char32_t Cp437ToUnicode(uint8_t ch);
// Appends `code_point` encoded as UTF-8 (one to four bytes).
void AppendUtf8(std::string& out, char32_t code_point);

// The tty renderer's pieces, exposed for tests: the SGR sequence for a PC
// attribute (bit 3 bright foreground, bits 4-6 background, bit 7 blink),
// and the bytes that bring a terminal showing `shown` up to `screen`
// (everything when `full`), updating `shown`.
std::string SgrForAttribute(uint8_t attr);
std::string RenderScreenChanges(const LocalScreen& screen, std::array<Cell, 2000>& shown,
                                bool full);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_CONSOLE_H_
