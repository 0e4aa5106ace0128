// Console output and input primitives: every text the door shows goes
// through Print/PrintLine (drawn on the local screen by the local ANSI
// interpreter and, while RemoteActive, sent to the caller one character at a
// time through the door services link); keys come from either side.
#ifndef OWLGATE_TERMINAL_OUTPUT_H_
#define OWLGATE_TERMINAL_OUTPUT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace owlgate {

// The PC's text-mode colours, by the numbers SetColor takes.
enum TextColor : uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGray = 7,
  kDarkGray = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

void Print(std::string_view text);
void PrintLine(std::string_view text);  // text + CR LF, limited to 255 characters
void SetColor(uint8_t color);           // 0..15; nothing unless AnsiEnabled
void ClearScreen();
// Waits for a key from the local keyboard or the caller (a caller's key wins
// in the same pass), blocking in poll and checking the carrier at least
// every 100 ms. Extended local keys give 0 first, then the scan code. Once
// StartSessionLimits ran, a wait longer than the idle bound or past the
// caller's time left ends the session like a lost carrier, after a warning.
uint8_t GetKey();
// The next key for a command loop, letters upper-cased. An extended local
// key is read whole (its 0 and its scan code) and gives 0, so its scan code
// is never taken for a command letter (PgDn is 51h "Q", F10 44h "D", Down
// 50h "P").
uint8_t GetCommandKey();
// What GetKey and GetCommandKey give for ENTER.
inline constexpr uint8_t kEnterKey = 13;
// Waits for one key; an extended key counts as one.
void WaitForAnyKey();
// Digits typed (echoed) up to ENTER or ESC; Ctrl-H and DEL (7Fh, a
// terminal's Backspace key) erase the last one; an extended key adds nothing.
std::string ReadDigits(uint8_t max_length);

// The carrier check of Print/PrintLine/GetKey: when RemoteActive and the
// carrier is gone, runs the carrier-lost handler if one is set, writes
// "Carrier Lost!" to standard error and ends the program with exit code 0
// through the exit hooks.
void CarrierCheck();
void SetCarrierLostHandler(std::function<void()> handler);

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_OUTPUT_H_
