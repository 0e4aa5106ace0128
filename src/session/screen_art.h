// Pieces shared by the door's screens: the two-row block banner and the
// ANSI sequences the ANSI screen variants are drawn with. Colours are PC
// text-mode numbers (0..15); texts are code page 437 bytes.
#ifndef OWLGATE_SESSION_SCREEN_ART_H_
#define OWLGATE_SESSION_SCREEN_ART_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace owlgate::art {

inline constexpr char kHorizontal = '\xC4';   // ─
inline constexpr char kDoubleHoriz = '\xCD';  // ═
inline constexpr char kMiddleDot = '\xFA';    // ·
inline constexpr char kTopRight = '\xBF';     // ┐
inline constexpr char kBottomRight = '\xD9';  // ┘
inline constexpr char kSquare = '\xFE';       // ■

inline constexpr int kBannerWidth = 75;
// Row 1 or 2 of the banner (75 characters: block letters between two bands).
std::string BannerRow(int row);

// ESC "[" row ";" col "H" (1-based).
std::string At(int row, int col);
// A complete attribute: reset, then bright, foreground and background, so
// the result does not depend on what came before on any terminal.
std::string Color(uint8_t fg, uint8_t bg = 0);
// Colour then text.
std::string Paint(uint8_t fg, std::string_view text, uint8_t bg = 0);
// The start of every ANSI screen: black background, cleared screen.
std::string ClearAnsi();
// ESC "[0m".
std::string Reset();
// The ANSI banner on rows 1 and 2.
std::string AnsiBanner();
// Row `row`: "─" blue, light blue, cyan, light cyan, a blank, then `label`
// in light blue and the attributes reset (the cursor stays after it).
std::string AnsiPrompt(int row, std::string_view label);
// A menu key's line at row `row` from column `col`: "<" `key` "> " `text`,
// the brackets green, the key light gray, the text cyan.
std::string AnsiKeyLine(int row, int col, char key, std::string_view text);

}  // namespace owlgate::art

#endif  // OWLGATE_SESSION_SCREEN_ART_H_
