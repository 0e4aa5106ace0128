#include "terminal/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace owlgate {
namespace {

using platform::LocalScreen;

class AnsiTest : public ::testing::Test {
 protected:
  void Feed(const std::string& bytes) {
    for (char c : bytes) ansi_.Put(static_cast<uint8_t>(c));
  }
  // 1-based, as the sequences count.
  int Row() const { return screen_.cursor_row() + 1; }
  int Col() const { return screen_.cursor_col() + 1; }
  std::string Text(int row, int col, size_t n) const {
    return screen_.RowText(row - 1).substr(col - 1, n);
  }
  uint8_t Attr(int row, int col) const { return screen_.At(row - 1, col - 1).Attr; }

  LocalScreen screen_;
  AnsiInterpreter ansi_{screen_};
};

TEST_F(AnsiTest, CursorPositionIsClampedToTheFirst24Rows) {
  struct Case {
    std::string Seq;
    int Row, Col;
  } cases[] = {
      {"\x1B[30;100H", 24, 80}, {"\x1B[;5H", 1, 5},      {"\x1B[H", 1, 1}, {"\x1B[7H", 7, 1},
      {"\x1B[0;0H", 1, 1},      {"\x1B[12;40f", 12, 40}, {"\x1BH", 1, 1},  {"\x1B[-3;-9H", 1, 1},
      {"\x1B[5;#H", 5, 1},      {"\x1B[2;3;4H", 2, 1},  // text after the first ";" is not a number
  };
  for (const Case& c : cases) {
    Feed("\x1B[10;10H");
    Feed(c.Seq);
    EXPECT_EQ(Row(), c.Row) << c.Seq.substr(1);
    EXPECT_EQ(Col(), c.Col) << c.Seq.substr(1);
  }
}

TEST_F(AnsiTest, RelativeMovesStopAtTheEdges) {
  struct Case {
    std::string Seq;
    int Row, Col;
  } cases[] = {
      {"\x1B[99A", 1, 10},  {"\x1B[A", 2, 10},  {"\x1B[0A", 2, 10},  {"\x1B[-2A", 2, 10},
      {"\x1B[99B", 24, 10}, {"\x1B[2B", 5, 10}, {"\x1B[99C", 3, 80}, {"\x1B[C", 3, 11},
      {"\x1B[99D", 3, 1},   {"\x1B[4D", 3, 6},
  };
  for (const Case& c : cases) {
    Feed("\x1B[3;10H");
    Feed(c.Seq);
    EXPECT_EQ(Row(), c.Row) << c.Seq.substr(1);
    EXPECT_EQ(Col(), c.Col) << c.Seq.substr(1);
  }
  // Text can reach row 25; a move down from there comes back to row 24.
  Feed("\x1B[24;1H\n");
  EXPECT_EQ(Row(), 25);
  Feed("\x1B[B");
  EXPECT_EQ(Row(), 24);
}

TEST_F(AnsiTest, AttributeArithmetic) {
  struct Case {
    std::string Seq;
    uint8_t Attr;  // background << 4 | colour, bit 7 blink
  } steps[] = {
      {"\x1B[1;37m", 0x0F},      // bright white
      {"\x1B[30;2m", 0x00},      // black, not bright (bit 3 cleared)
      {"\x1B[5;1;31m", 0x8C},    // blink, bright red
      {"\x1B[2m", 0x84},         // bright off, blink and colour kept
      {"\x1B[32m", 0x82},        // colour changed, blink kept
      {"\x1B[44m", 0x92},        // blue background
      {"\x1B[m", 0x92},          // empty: nothing changes
      {"\x1B[0m", 0x07},         // reset to light grey on black
      {"\x1B[7m", 0x70},         // black on light grey
      {"\x1B[8m", 0x00},         // black on black
      {"\x1B[;1m", 0x0F},        // the empty code before ";" is a reset
      {"\x1B[36;41;99m", 0x4B},  // unknown codes are ignored
      {"\x1B[33;1;46m", 0x3E},
  };
  int col = 1;
  for (const Case& s : steps) {
    Feed(s.Seq + "x");
    EXPECT_EQ(Attr(1, col), s.Attr) << s.Seq.substr(1);
    ++col;
  }
  EXPECT_EQ(Text(1, 1, col - 1), std::string(col - 1, 'x'));  // no sequence text shown
}

TEST_F(AnsiTest, ClearScreenAndLine) {
  Feed("\x1B[1;1Habcdef\x1B[2;1Hghijkl");
  Feed("\x1B[1;3H\x1B[K");
  EXPECT_EQ(Text(1, 1, 6), "ab    ");
  EXPECT_EQ(Text(2, 1, 6), "ghijkl");

  for (const char* seq : {"\x1B[2J", "\x1B[J", "\x1B[0J"}) {
    Feed("\x1B[0m\x1B[5;5Hzz\x1B[44m");
    Feed(seq);
    EXPECT_EQ(Row(), 1);
    EXPECT_EQ(Col(), 1);
    EXPECT_EQ(Text(5, 5, 2), "  ") << seq + 1;
    EXPECT_EQ(Attr(25, 80), 0x17) << "cleared in the current background";
  }
}

TEST_F(AnsiTest, SaveAndRestoreCursor) {
  Feed("\x1B[4;9H\x1B[u");  // nothing saved yet: no move
  EXPECT_EQ(Row(), 4);
  EXPECT_EQ(Col(), 9);
  Feed("\x1B[s\x1B[20;70Hab\x1B[u");
  EXPECT_EQ(Row(), 4);
  EXPECT_EQ(Col(), 9);
  Feed("\x1B[?7h\x1B[=1l");  // mode changes are swallowed
  EXPECT_EQ(Text(4, 9, 6), "      ");
  EXPECT_FALSE(ansi_.in_escape());
}

TEST_F(AnsiTest, BrokenSequencesShowTheirText) {
  struct Case {
    std::string In;
    std::string Shown;  // row 1 from column 1
    int Col;            // cursor column afterwards
  } cases[] = {
      // A control character abandons the sequence and is itself dropped.
      {"\x1B[1\rX", "[1X", 4},
      // ESC inside a sequence is a control character: the first sequence's
      // text shows, the second ESC starts nothing.
      {"\x1B[3\x1B[1mZ", "[3[1mZ", 7},
      {"\x1B[12 Y", "[12Y", 5},  // so is a blank
      // An unknown final letter shows the text without ESC and letter.
      {"\x1B[Mrest", "[rest", 6},
      {"\x1B[12zQ", "[12Q", 5},
  };
  for (const Case& c : cases) {
    screen_.Clear();
    Feed(c.In);
    EXPECT_EQ(Text(1, 1, c.Shown.size() + 1), c.Shown + " ") << c.Shown;
    EXPECT_EQ(Col(), c.Col) << c.Shown;
    EXPECT_FALSE(ansi_.in_escape());
  }
}

TEST_F(AnsiTest, OverlongSequenceIsAbandonedAfter41Bytes) {
  const std::string body = "[" + std::string(45, '9');  // 46 bytes, no final letter
  Feed("\x1B" + body + "m");
  // 41 bytes are collected and shown, the 42nd is dropped, and the rest
  // arrives as plain text (the "m" included).
  EXPECT_EQ(Text(1, 1, 46), body.substr(0, 41) + std::string(4, '9') + "m");
  EXPECT_EQ(Attr(1, 1), 0x07);
  // 41 bytes followed by a letter still make a sequence.
  screen_.Clear();
  Feed("\x1B[" + std::string(37, '0') + "1;5H*");
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Col(), 6);
}

TEST_F(AnsiTest, TextWrapsAfterColumn80AndScrollsAtRow25) {
  Feed("\x1B[1;1Htop");
  Feed("\x1B[24;79HAB");  // fills row 24 to column 80
  Feed("C");              // wraps to row 25
  EXPECT_EQ(Text(24, 79, 2), "AB");
  EXPECT_EQ(Text(25, 1, 1), "C");
  EXPECT_EQ(Row(), 25);
  Feed("\r\nD\x0C\a\x08");  // LF on row 25 scrolls; form feed is a glyph
  EXPECT_EQ(Text(24, 1, 1), "C");
  EXPECT_EQ(Text(25, 1, 2), "D\x0C");
  EXPECT_EQ(Text(1, 1, 3), "   ");  // "top" scrolled away
  EXPECT_EQ(Col(), 2);              // BS moved back over the glyph
  EXPECT_EQ(screen_.beeps(), 1);
}

}  // namespace
}  // namespace owlgate
