/*
 * Turns single bytes into a grid of characters and attributes, kept row by row in one flat array
 * beside a cursor. PutChar writes at the cursor and calls ScrollUp when the cursor would leave the
 * bottom row. Changes to cells or cursor raise generation_, while a beep raises only beeps_.
 */
#include "platform/screen.h"

#include <algorithm>

#include "common/door_context.h"

namespace owlgate::platform {

LocalScreen::LocalScreen() { cells_.fill(Cell{}); }

void LocalScreen::PutChar(uint8_t ch) {
  switch (ch) {
    case 0x07:
      ++beeps_;
      return;
    case 0x08:
      if (col_ > 0) --col_;
      ++generation_;
      return;
    case 0x0A:
      if (++row_ >= kScreenRows) {
        row_ = kScreenRows - 1;
        ScrollUp();
      }
      ++generation_;
      return;
    case 0x0D:
      col_ = 0;
      ++generation_;
      return;
    default:
      break;
  }
  cells_[row_ * kScreenColumns + col_] = Cell{ch, attr_};
  ++generation_;
  // The BIOS teletype wraps as soon as column 80 is written.
  if (++col_ >= kScreenColumns) {
    col_ = 0;
    // A glyph written at row 24, column 79 scrolls at once: it ends up on row 23 and the cursor
    // stands at row 24, column 0.
    if (++row_ >= kScreenRows) {
      row_ = kScreenRows - 1;
      ScrollUp();
    }
  }
}

void LocalScreen::MoveCursor(int row, int col) {
  row_ = std::clamp(row, 0, kScreenRows - 1);
  col_ = std::clamp(col, 0, kScreenColumns - 1);
  ++generation_;
}

void LocalScreen::Clear() {
  cells_.fill(Cell{' ', attr_});
  row_ = 0;
  col_ = 0;
  ++generation_;
}

void LocalScreen::ClearToEndOfLine() {
  for (int c = col_; c < kScreenColumns; ++c) cells_[row_ * kScreenColumns + c] = Cell{' ', attr_};
  ++generation_;
}

void LocalScreen::ScrollUp() {
  std::copy(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kScreenColumns, cells_.end(), Cell{' ', attr_});
  ++generation_;
}

std::string LocalScreen::RowText(int row) const {
  std::string out(kScreenColumns, ' ');
  // At does not check its range, so a row off the screen must leave here, as 80 blanks.
  if (row < 0 || row >= kScreenRows) return out;
  for (int c = 0; c < kScreenColumns; ++c) out[c] = static_cast<char>(At(row, c).Ch);
  return out;
}

LocalScreen& GetLocalScreen() { return DoorContext::Current().Get<LocalScreen>(); }

}  // namespace owlgate::platform
