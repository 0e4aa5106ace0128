#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace owlgate::platform {
namespace {

void PutText(LocalScreen& s, const std::string& text) {
  for (char c : text) s.PutChar(static_cast<uint8_t>(c));
}

TEST(LocalScreenTest, TeletypeControls) {
  LocalScreen s;
  s.SetAttribute(0x1E);
  PutText(s, "AB\bC\r\nX\x07\x0C");
  EXPECT_EQ(s.At(0, 0).Ch, 'A');
  EXPECT_EQ(s.At(0, 1).Ch, 'C');  // BS moved back one column
  EXPECT_EQ(s.At(0, 1).Attr, 0x1E);
  EXPECT_EQ(s.At(1, 0).Ch, 'X');
  EXPECT_EQ(s.At(1, 1).Ch, 0x0C);  // form feed is a glyph, BEL is not drawn
  EXPECT_EQ(s.beeps(), 1);
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 2);
  s.MoveCursor(0, 0);
  s.PutChar('\b');
  EXPECT_EQ(s.cursor_col(), 0);  // BS stops at column 1
  s.PutChar('\n');
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 0);  // LF alone keeps the column
}

TEST(LocalScreenTest, WrapsAfterColumn80AndScrollsAtRow25) {
  LocalScreen s;
  s.MoveCursor(23, 0);
  PutText(s, "top");
  s.MoveCursor(24, 78);
  PutText(s, "xyZ");
  // "xy" filled columns 79-80 of row 25; the wrap scrolled and Z starts the
  // new bottom row.
  EXPECT_EQ(s.RowText(22).substr(0, 3), "top");
  EXPECT_EQ(s.RowText(23).substr(78), "xy");
  EXPECT_EQ(s.RowText(24), "Z" + std::string(79, ' '));
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.cursor_col(), 1);
  s.PutChar('\n');
  EXPECT_EQ(s.RowText(21).substr(0, 3), "top");
  EXPECT_EQ(s.RowText(22).substr(78), "xy");
  EXPECT_EQ(s.RowText(23).substr(0, 1), "Z");
  EXPECT_EQ(s.RowText(24), std::string(80, ' '));
  EXPECT_EQ(s.cursor_col(), 1);
}

TEST(LocalScreenTest, CursorClampsAndClearsUseTheCurrentAttribute) {
  LocalScreen s;
  s.MoveCursor(99, -4);
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.cursor_col(), 0);
  s.MoveCursor(-1, 200);
  EXPECT_EQ(s.cursor_row(), 0);
  EXPECT_EQ(s.cursor_col(), 79);
  s.MoveCursor(3, 0);
  PutText(s, "HELLO");
  s.MoveCursor(3, 2);
  s.SetAttribute(0x47);
  uint64_t g = s.generation();
  s.ClearToEndOfLine();
  EXPECT_GT(s.generation(), g);
  EXPECT_EQ(s.RowText(3).substr(0, 5), "HE   ");
  EXPECT_EQ(s.At(3, 1).Attr, 0x07);
  EXPECT_EQ(s.At(3, 79).Attr, 0x47);
  EXPECT_EQ(s.cursor_col(), 2);  // the cursor stays
  s.Clear();
  EXPECT_EQ(s.At(24, 79).Attr, 0x47);
  EXPECT_EQ(s.RowText(3), std::string(80, ' '));
  EXPECT_EQ(s.cursor_row(), 0);
}

}  // namespace
}  // namespace owlgate::platform
