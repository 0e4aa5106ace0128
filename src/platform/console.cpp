#include "platform/console.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/door_context.h"
#include "common/text.h"
#include "platform/exit.h"
#include "platform/operator_text.h"
#include "platform/screen.h"

namespace owlgate::platform {

namespace {

// Code page 437 as Unicode, with the glyphs the PC's character generator
// shows for the control range (00h-1Fh and 7Fh): the local screen draws
// every byte as a glyph.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// PC colour order (blue first) to ANSI order (red first).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct ConsoleState {
  bool Initialised = false;
  ConsoleMode Mode = ConsoleMode::kNone;
  std::string RawPending;  // raw-mode bytes not yet written to stdout
  // The tty mirror: what the terminal shows now, to redraw only changes.
  bool DrawnOnce = false;
  std::array<Cell, kScreenColumns * kScreenRows> Shown{};
  uint64_t ShownGeneration = ~0ull;
  int Hook = -1;
  int64_t LastRefreshMs = 0;      // monotonic time of the last refresh
  std::vector<std::string> Kept;  // OperatorMessageToKeep, written again at exit
};

// How often output that flows without a key wait is brought to the console.
constexpr int64_t kRefreshIntervalMs = 100;

ConsoleState& State() { return DoorContext::Current().Get<ConsoleState>(); }

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the operator's console went away: nothing to do
    done += static_cast<size_t>(n);
  }
}

void FlushRaw() {
  ConsoleState& s = State();
  if (s.RawPending.empty()) return;
  std::string bytes;
  bytes.swap(s.RawPending);
  WriteAll(STDOUT_FILENO, bytes);
}

void RestoreTty() {
  ConsoleState& s = State();
  if (s.Mode != ConsoleMode::kTty || !s.DrawnOnce) return;
  ConsoleRefresh();
  // Leave the operator's terminal in its normal colours, the cursor on the
  // line below the door's last screen row.
  WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[" + std::to_string(kScreenRows) + ";1H\r\n");
}

}  // namespace

std::string SgrForAttribute(uint8_t attr) {
  int fg = attr & 0x07;
  bool bright = (attr & 0x08) != 0;
  int bg = (attr >> 4) & 0x07;
  bool blink = (attr & 0x80) != 0;
  std::string out = "\x1b[0;";
  out += std::to_string((bright ? 90 : 30) + kPcToAnsi[fg]);
  out += ';';
  out += std::to_string(40 + kPcToAnsi[bg]);
  if (blink) out += ";5";
  out += 'm';
  return out;
}

std::string RenderScreenChanges(const LocalScreen& screen, std::array<Cell, 2000>& shown,
                                bool full) {
  std::string out;
  if (full) out += "\x1b[0m\x1b[H\x1b[2J";
  int cur_row = -1, cur_col = -1;
  int cur_attr = -1;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell& cell = screen.At(r, c);
      Cell& was = shown[static_cast<size_t>(r * kScreenColumns + c)];
      if (!full && cell.Ch == was.Ch && cell.Attr == was.Attr) continue;
      if (r != cur_row || c != cur_col) {
        out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      }
      if (cell.Attr != cur_attr) {
        out += SgrForAttribute(cell.Attr);
        cur_attr = cell.Attr;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.Ch));
      was = cell;
      cur_row = r;
      cur_col = c + 1;
      // Writing column 80 leaves some terminals in a pending-wrap state;
      // the next change always positions the cursor itself.
      if (cur_col >= kScreenColumns) cur_row = -1;
    }
  }
  out += "\x1b[" + std::to_string(screen.cursor_row() + 1) + ";" +
         std::to_string(screen.cursor_col() + 1) + "H";
  return out;
}

char32_t Cp437ToUnicode(uint8_t ch) { return kCp437[ch]; }

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void InitConsole(bool stdio_line) {
  ConsoleState& s = State();
  ConsoleMode mode = isatty(STDOUT_FILENO) ? ConsoleMode::kTty : ConsoleMode::kRaw;
  if (const char* v = std::getenv("OWLGATE_CONSOLE"); v != nullptr && *v != '\0') {
    const std::string m = LowerStr(v);
    if (m == "tty") {
      mode = ConsoleMode::kTty;
    } else if (m == "raw") {
      mode = ConsoleMode::kRaw;
    } else if (m == "none") {
      mode = ConsoleMode::kNone;
    } else {
      OperatorMessage(std::string("owlgate: OWLGATE_CONSOLE must be tty, raw or none; using ") +
                      (mode == ConsoleMode::kTty ? "tty" : "raw"));
    }
  }
  if (stdio_line) mode = ConsoleMode::kNone;  // standard output is the caller's line
  SetConsoleMode(mode);
  s.Initialised = true;
  if (s.Hook < 0) {
    // Installed first, so it runs last: the terminal is restored after
    // every other hook has had its say.
    s.Hook = AddExitHook([] {
      FlushRaw();
      RestoreTty();
      if (State().Mode == ConsoleMode::kTty) {
        for (const std::string& line : State().Kept) OperatorMessage(line);
      }
    });
  }
}

ConsoleMode GetConsoleMode() { return State().Mode; }

void ConsoleInvalidate() { State().DrawnOnce = false; }

void SetConsoleMode(ConsoleMode mode) {
  ConsoleState& s = State();
  FlushRaw();
  s.Mode = mode;
  s.DrawnOnce = false;
  s.RawPending.clear();
}

void ConsoleStreamByte(uint8_t ch) {
  ConsoleState& s = State();
  if (s.Mode == ConsoleMode::kNone) return;
  if (s.Mode == ConsoleMode::kRaw) {
    s.RawPending.push_back(static_cast<char>(ch));
    if (s.RawPending.size() >= 8192) FlushRaw();
  }
  // Long work that prints without waiting for a key (packing, a progress
  // bar) still shows on the operator's console a few times a second.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  if (ms - s.LastRefreshMs >= kRefreshIntervalMs) ConsoleRefresh();
}

void ConsoleRefresh() {
  ConsoleState& s = State();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  s.LastRefreshMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  if (s.Mode == ConsoleMode::kRaw) {
    FlushRaw();
    return;
  }
  if (s.Mode != ConsoleMode::kTty) return;
  const LocalScreen& screen = GetLocalScreen();
  if (s.DrawnOnce && screen.generation() == s.ShownGeneration) return;
  std::string out = RenderScreenChanges(screen, s.Shown, !s.DrawnOnce);
  s.DrawnOnce = true;
  s.ShownGeneration = screen.generation();
  WriteAll(STDOUT_FILENO, out);
}

void OperatorMessage(std::string_view line) {
  FlushRaw();
  std::string out = PrintableOperatorText(line);
  out += '\n';
  WriteAll(STDERR_FILENO, out);
}

void OperatorMessageToKeep(std::string_view line) {
  OperatorMessage(line);
  std::vector<std::string>& kept = State().Kept;
  // A bound on what a long session can pile up.
  if (kept.size() < 20) kept.emplace_back(line);
}

}  // namespace owlgate::platform
