/*
 * Builds strings and prints nothing; the screens join the results and print them. Paint puts a
 * full Color attribute before its text and leaves it on, so the end of a screen needs Reset, as in
 * AnsiPrompt. Both banner forms take their characters from the same Band calls and kLetters rows;
 * AnsiBanner adds positions and colours.
 */
#include "session/screen_art.h"

#include "terminal/output.h"

namespace owlgate::art {
namespace {

// "OWLGATE" in half-block letters, 36 columns.
constexpr std::string_view kLetters[2] = {
    "\xDB\xDF\xDF\xDB \xDB   \xDB \xDB    \xDB\xDF\xDF\xDF \xDC\xDF\xDF\xDC "
    "\xDF\xDF\xDB\xDF\xDF \xDB\xDF\xDF\xDF",
    "\xDB\xDC\xDC\xDB \xDF\xDC\xDF\xDC\xDF \xDB\xDC\xDC\xDC \xDB\xDC\xDB\xDB "
    "\xDB\xDF\xDF\xDB   \xDB   \xDB\xDB\xDC\xDC",
};
constexpr int kLeftBand = 18;
constexpr int kRightBand = kBannerWidth - kLeftBand - 36 - 2;  // one blank each side

// Lower and upper half blocks alternate along the row and swap on the next one. `phase` is the
// zero-based column where the band starts: the right band passes 18 + 38 = 56, so the pattern runs
// on as if the letters only covered it.
std::string Band(int row, int width, int phase) {
  std::string s;
  for (int i = 0; i < width; ++i) s += ((i + row + phase) % 2 == 0) ? '\xDC' : '\xDF';
  return s;
}

// PC colour order to the ANSI colour digit (PC 1 blue is ANSI 4).
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

std::string BannerRow(int row) {
  const int r = row == 2 ? 1 : 0;
  return Band(r, kLeftBand, 0) + " " + std::string(kLetters[r]) + " " +
         Band(r, kRightBand, kLeftBand + 38);
}

std::string At(int row, int col) {
  return "\x1B[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

std::string Color(uint8_t fg, uint8_t bg) {
  std::string s = "\x1B[0;";
  // Bright is a separate code, so colour 9 on background 1 gives ESC "[0;1;34;44m". The background
  // keeps only its low three bits.
  if (fg >= 8) s += "1;";
  s += '3';
  s += kAnsiDigit[fg & 7];
  s += ";4";
  s += kAnsiDigit[bg & 7];
  s += 'm';
  return s;
}

std::string Paint(uint8_t fg, std::string_view text, uint8_t bg) {
  return Color(fg, bg) + std::string(text);
}

// The background is set first because many terminals clear to the current one.
std::string ClearAnsi() { return "\x1B[40m\x1B[2J"; }

std::string Reset() { return "\x1B[0m"; }

std::string AnsiBanner() {
  std::string s;
  for (int row = 1; row <= 2; ++row) {
    const int r = row - 1;
    const std::string left = Band(r, kLeftBand, 0);
    const std::string right = Band(r, kRightBand, kLeftBand + 38);
    s += At(row, 1) + Paint(kLightBlue, left, kBlue) + Paint(kLightBlue, " ") +
         Paint(kLightBlue, kLetters[r]) + Paint(kLightBlue, " ") + Paint(kLightBlue, right, kBlue);
  }
  return s;
}

std::string AnsiPrompt(int row, std::string_view label) {
  std::string h(1, kHorizontal);
  return At(row, 1) + Paint(kBlue, h) + Paint(kLightBlue, h) + Paint(kCyan, h) +
         Paint(kLightCyan, h) + " " + Paint(kLightBlue, label) + Reset();
}

std::string AnsiKeyLine(int row, int col, char key, std::string_view text) {
  return At(row, col) + Paint(kGreen, "<") + Paint(kLightGray, std::string(1, key)) +
         Paint(kGreen, "> ") + Paint(kCyan, text);
}

}  // namespace owlgate::art
