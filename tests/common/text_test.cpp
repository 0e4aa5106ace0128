/*
 * Tables of inputs and expected results for the text helpers: number parsing, padding, case
 * changes, stripping, first words and number formatting. The cases favour edges, such as empty
 * strings, cuts to length 0 and values at the ends of the integer ranges.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace owlgate {
namespace {

// Leading blanks are skipped, but anything after the digits, even a blank, makes the result 0, the
// same as for "0" itself. For a value out of range, 65566 - 65536 = 30.
TEST(TextTest, StrToIntAcceptsOnlyAWholeNumber) {
  struct Case {
    std::string Text;
    int16_t Want;
  } cases[] = {
      {"", 0},
      {" ", 0},
      {" 42", 42},
      {"42", 42},
      {"42a", 0},
      {"42 ", 0},
      {"4 2", 0},
      {"-17", -17},
      {"+17", 17},
      {"-", 0},
      {"+", 0},
      {"--1", 0},
      {"- 1", 0},
      {"x", 0},
      {"007", 7},
      {"32767", 32767},
      {"-32768", -32768},
      // Only the low 16 bits of the value count, read as signed.
      {"32768", -32768},
      {"65535", -1},
      {"65566", 30},
      {"-65535", 1},
      // 10^20 - 1 is 65535 modulo 2^16: long digit runs wrap, never overflow.
      {"99999999999999999999", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.Text), c.Want) << '"' << c.Text << '"';
}

// Both pads return exactly the requested width, cutting longer text from the right. LeftStr only
// cuts and never fills.
TEST(TextTest, PaddingAndCutting) {
  EXPECT_EQ(PadLeft("abcde", 4, ' '), "abcd");  // the first four, not the last four
  EXPECT_EQ(PadLeft("42", 5, '0'), "00042");
  EXPECT_EQ(PadLeft("", 3, '*'), "***");
  EXPECT_EQ(PadLeft("abc", 0, ' '), "");
  EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
  EXPECT_EQ(PadRight("abcdef", 3, '.'), "abc");
  EXPECT_EQ(PadRight("abc", 255, ' ').size(), 255u);
  EXPECT_EQ(LeftStr("abcdef", 2), "ab");
  EXPECT_EQ(LeftStr("ab", 5), "ab");
  EXPECT_EQ(LeftStr("ab", 0), "");
}

TEST(TextTest, CaseChangesAsciiLettersOnly) {
  // '{' follows 'z', and '@' and '[' enclose 'A' to 'Z' in ASCII, so a range test off by one would
  // change them. Bytes from 0x80 up stay as they are.
  EXPECT_EQ(UpperStr("abz AZ 09 \x81\xE1{"), "ABZ AZ 09 \x81\xE1{");
  EXPECT_EQ(LowerStr("ABZ az @[\x9A"), "abz az @[\x9A");
  std::string s = "mixed Case `~";
  UpperInPlace(s);
  EXPECT_EQ(s, "MIXED CASE `~");

  // A blank sets the mark that makes the next letter a capital, and a letter clears it.
  // Apostrophe, hyphen and dot do not set it, hence "O'neil" and "A-b".
  struct Case {
    const char* In;
    const char* Want;
  } proper[] = {
      {"JOHN SMITH", "John Smith"},
      {"mc donald", "Mc Donald"},
      {"1st", "1St"},  // a digit neither clears nor sets the mark
      {"o'neil", "O'neil"},
      {"  two  blanks", "  Two  Blanks"},
      {"a-b c.d", "A-b C.d"},
      {"", ""},
  };
  for (const Case& c : proper) EXPECT_EQ(ProperStr(c.In), c.Want) << c.In;
}

// L, R and B strip the left end, the right end or both; A removes the character everywhere. The
// mode letter works in either case, and an unknown one such as X returns the text unchanged.
TEST(TextTest, StripModes) {
  struct Case {
    char Mode;
    char C;
    const char* In;
    const char* Want;
  } cases[] = {
      {'L', ' ', "  a b  ", "a b  "}, {'R', ' ', "  a b  ", "  a b"},
      {'B', ' ', "  a b  ", "a b"},   {'b', ' ', "  a b  ", "a b"},
      {'A', ' ', "  a b  ", "ab"},    {'a', '-', "-a-b-", "ab"},
      {'X', ' ', "  a  ", "  a  "},   {'B', ' ', "    ", ""},
      {'R', '0', "1000", "1"},        {'L', 'x', "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Strip(c.Mode, c.C, c.In), c.Want) << c.Mode << " '" << c.In << "'";

  std::string t = " \t tab kept\t ";
  TrimInPlace(t);  // blanks only: tabs stay
  EXPECT_EQ(t, "\t tab kept\t");
}

// Blanks and tabs before the word are skipped, so text made only of them gives an empty word.
TEST(TextTest, FirstWordEndsAtABlankOrATab) {
  const struct {
    const char* In;
    const char* Want;
  } cases[] = {
      {"zip -jq %F", "zip"}, {" \t sz\t-b", "sz"}, {"rz", "rz"}, {" \t ", ""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstWord(c.In), c.Want) << "'" << c.In << "'";
}

TEST(TextTest, NumbersToText) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(2147483647), "2147483647");
  // Written as a subtraction because 2147483648 does not fit in a 32-bit int before the minus is
  // applied.
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(MinInt(-1, 1), -1);
  EXPECT_EQ(MaxInt(-1, 1), 1);
  EXPECT_EQ(MaxInt(-32768, 32767), 32767);
}

}  // namespace
}  // namespace owlgate
