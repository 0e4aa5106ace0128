// The local console: an in-memory 80 x 25 text screen of code page 437
// cells with a cursor. The local ANSI interpreter draws on it; the console
// renderer (console.h) shows it to the system operator; tests read its cells.
#ifndef OWLGATE_PLATFORM_SCREEN_H_
#define OWLGATE_PLATFORM_SCREEN_H_

#include <array>
#include <cstdint>
#include <string>

namespace owlgate::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  uint8_t Ch = ' ';
  uint8_t Attr = 0x07;  // PC attribute: background << 4 | foreground (bit 3 bright)
};

class LocalScreen {
 public:
  LocalScreen();

  // Draws one character with TTY semantics: BEL (07h) beeps (nothing drawn),
  // BS (08h) moves left within the row, LF (0Ah) moves down scrolling at row
  // 25, CR (0Dh) goes to column 1; every other byte (form feed included) is
  // drawn as its glyph at the cursor with the current attribute and the
  // cursor advances, wrapping after column 80 (and scrolling at the bottom).
  void PutChar(uint8_t ch);
  // Cursor positions are 0-based here; values outside the screen are clamped.
  void MoveCursor(int row, int col);
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  void Clear();             // all cells blank in the current attribute, cursor home
  void ClearToEndOfLine();  // from the cursor to column 80
  void SetAttribute(uint8_t attr) { attr_ = attr; }
  uint8_t attribute() const { return attr_; }
  void ScrollUp();

  const Cell& At(int row, int col) const { return cells_[row * kScreenColumns + col]; }
  // The characters of one row (80 bytes, trailing blanks kept).
  std::string RowText(int row) const;
  // Bumped on every change; renderers redraw what changed since they looked.
  uint64_t generation() const { return generation_; }
  int beeps() const { return beeps_; }

 private:
  std::array<Cell, kScreenColumns * kScreenRows> cells_;
  int row_ = 0;
  int col_ = 0;
  uint8_t attr_ = 0x07;
  uint64_t generation_ = 0;
  int beeps_ = 0;
};

// The door context's local screen.
LocalScreen& GetLocalScreen();

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_SCREEN_H_
