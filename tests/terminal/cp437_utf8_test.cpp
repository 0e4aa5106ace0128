/*
 * Checks the conversion between CP437 bytes and UTF-8 text in both directions. Accepted pairs must
 * match exactly both ways, so one table serves both converters. Refused texts must make
 * Utf8ToCp437 return false and hand back the bytes it stopped at.
 */
#include "terminal/cp437_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace owlgate {
namespace {

TEST(Cp437Utf8Test, TextConvertsBothWaysAndRefusesWhatCp437Lacks) {
  struct Case {
    std::string Cp437;
    std::string Utf8;
  } both_ways[] = {
      {"Caf\x82 Nest", "Caf\u00E9 Nest"},
      {"\xC4\xB3\xDB\xDC\xDF\xFE", "\u2500\u2502\u2588\u2584\u2580\u25A0"},
      {"\x9C 5", "\u00A3 5"},
      {"\x1B[2J\r\n\x0C", "\x1B[2J\r\n\x0C"},  // ASCII and control bytes stay
      {"\xE1\xFA\xFF", "\u00DF\u00B7\u00A0"},
  };
  for (const Case& c : both_ways) {
    EXPECT_EQ(Cp437ToUtf8(c.Cp437), c.Utf8);
    std::string back;
    EXPECT_TRUE(Utf8ToCp437(c.Utf8, back)) << c.Utf8;
    EXPECT_EQ(back, c.Cp437);
  }
  // The reported bytes depend on the fault: the overlong pair yields its lead byte alone, the
  // surrogate all three bytes.
  struct Bad {
    std::string Utf8;
    std::string Bad;
  } refused[] = {
      {"price \u20AC 5", "\u20AC"},       // no euro sign in CP437
      {"caf\xC3", "\xC3"},                // cut short
      {"\xC0\xA9", "\xC0"},               // overlong
      {"a\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate
  };
  for (const Bad& b : refused) {
    std::string out;
    std::string bad;
    EXPECT_FALSE(Utf8ToCp437(b.Utf8, out, &bad)) << b.Utf8;
    EXPECT_EQ(bad, b.Bad) << b.Utf8;
  }
}

}  // namespace
}  // namespace owlgate
