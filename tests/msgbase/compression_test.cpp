#include "msgbase/compression.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace owlgate {
namespace {

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

struct Example {
  std::string Plain;
  std::string StoredHex;
};

TEST(CompressionTest, StoresTheWorkedExamplesByteForByte) {
  const std::vector<Example> examples = {
      {"the thing", "06 1C 83 1F"},
      {"Hello world", "06 48 65 6C 6C 6F F7 0B 6C 64"},
      {std::string(10, '='), "01 0A 3D"},
      {"x" + std::string(13, '-') + "y", "78 01 00 2D 79"},
      {"a" + std::string(6, ' ') + "b", "02 61 01 06 E2"},
      {"abc", "61 62 63"},
      {"CRT", "04 0F 54"},
  };
  for (const Example& e : examples) {
    std::string s = e.Plain;
    CompressLine(s);
    EXPECT_EQ(Hex(s), e.StoredHex) << e.Plain;
    ExpandLine(s);
    EXPECT_EQ(s, e.Plain);
  }
}

TEST(CompressionTest, EdgeCases) {
  struct Case {
    const char* What;
    std::string Plain;
    std::string Stored;
  };
  const std::vector<Case> cases = {
      // A tab or escape forbids group substitution; folding still applies.
      {"tab", "the\tthe x", "\x02the\tthe\xF8"},
      {"escape", "\x1bthe", "\x1bthe"},
      // A byte above 127 forbids folding; groups still apply.
      {"high byte", "the \x82", std::string("\x04\x1C \x82", 4)},
      // A run of exactly 13 is stored with count 0.
      {"thirteen", std::string(13, 'z') + "!", std::string("\x01\x00z!", 4)},
      // Four equal bytes ending the line are not coded (also a 4-byte line).
      {"four at end", "xy----", "xy----"},
      {"four alone", "----", "----"},
      {"five at end", "x-----", std::string("x\x01\x05-", 4)},
      // A space at the very end stays unfolded.
      {"trailing space", "ab c ",
       "\x02"
       "ab\xE3 "},
  };
  for (const Case& c : cases) {
    std::string s = c.Plain;
    CompressLine(s);
    EXPECT_EQ(Hex(s), Hex(c.Stored)) << c.What;
    ExpandLine(s);
    EXPECT_EQ(Hex(s), Hex(c.Plain)) << c.What;
  }
}

TEST(CompressionTest, LongRunIsCodedAndNotFolded) {
  const std::string plain = "a b" + std::string(200, '#');
  std::string s = plain;
  CompressLine(s);
  // Count 200 is above 127, so the space stays where it is.
  EXPECT_EQ(s, std::string("a b\x01\xC8#", 6));
  ExpandLine(s);
  EXPECT_EQ(s, plain);
}

TEST(CompressionTest, RoundTripsRandomLines) {
  std::mt19937 rng(12345);
  // Words rich in the table's groups, spaces, runs and high bytes, so every
  // step of the scheme is exercised together.
  const std::vector<std::string> pieces = {"the", "thing", "and",  "you",   "CR", "it",
                                           " ",   "  ",    "----", "=====", "x",  "\xB3",
                                           "\t",  "ing",   "or",   "tion",  "e",  "~~~~~~~~~~~~~",
                                           "Q"};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1);
  std::uniform_int_distribution<int> byte(7, 255);
  std::uniform_int_distribution<int> mode(0, 3);
  std::uniform_int_distribution<int> len(0, 255);
  for (int i = 0; i < 100000; ++i) {
    std::string line;
    const size_t target = static_cast<size_t>(len(rng));
    const int m = mode(rng);
    while (line.size() < target) {
      if (m == 0) {
        int b = byte(rng);
        if (b == 13) b = 'M';
        line.push_back(static_cast<char>(b));
      } else {
        line += pieces[static_cast<size_t>(pick(rng))];
      }
    }
    line.resize(target);
    std::string s = line;
    CompressLine(s);
    ASSERT_LE(s.size(), line.size()) << Hex(line);
    ExpandLine(s);
    ASSERT_EQ(Hex(s), Hex(line));
  }
}

TEST(CompressionTest, DamagedStoredLinesStayWithin255Bytes) {
  // Runs of 255 repeated, and groups expanded past the limit.
  std::string runs;
  for (int i = 0; i < 20; ++i)
    runs += std::string(
        "\x01\xFF"
        "a",
        3);
  std::string groups(1, '\x04');
  groups += std::string(200, '\x1C');
  std::string looping = std::string("\x01\x05\x01", 3) + "\x01";  // a run of byte 1
  for (std::string s : {runs, groups, looping}) {
    ExpandLine(s);
    EXPECT_LE(s.size(), 255u);
  }
  std::string s = std::string("\x01\x05\x01", 3);
  ExpandLine(s);
  EXPECT_EQ(s, std::string(5, '\x01'));
}

}  // namespace
}  // namespace owlgate
