#include "packet/qwk_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace owlgate {
namespace {

std::string Field(const QwkBlock& b, size_t off, size_t len) {
  return std::string(reinterpret_cast<const char*>(b.data() + off), len);
}

// The last byte is the exponent plus 80h, and the first three are the mantissa, lowest byte first,
// with its leading 1 left out. 10 is 0.625 * 2^4: exponent 84h, mantissa bits 101, and without the
// leading 1 the third byte is 20h. A negative number sets the top bit of that byte, so 40h for 3
// becomes C0h for -3.
TEST(MbfSingle, EncodesTheIndexBlockNumbers) {
  // Bits beyond the 24 kept are dropped, not rounded: 7FFFFFFFh stays at exponent 9Fh, where
  // rounding up would give 2^31 with A0h.
  struct Case {
    int32_t V;
    std::array<uint8_t, 4> Bytes;
  } cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}},
      {1, {0x00, 0x00, 0x00, 0x81}},
      {2, {0x00, 0x00, 0x00, 0x82}},
      {3, {0x00, 0x00, 0x40, 0x82}},
      {10, {0x00, 0x00, 0x20, 0x84}},
      {128, {0x00, 0x00, 0x00, 0x88}},
      {1000, {0x00, 0x00, 0x7A, 0x8A}},
      {-3, {0x00, 0x00, 0xC0, 0x82}},
      // 2^24 + 1: the lowest bit is beyond the 24 significant bits.
      {16777217, {0x00, 0x00, 0x00, 0x99}},
      {0x7FFFFFFF, {0xFF, 0xFF, 0x7F, 0x9F}},
  };
  for (const Case& c : cases) EXPECT_EQ(MbfSingle(c.V), c.Bytes) << c.V;
}

TEST(QwkHeader, EveryFieldAtItsOffset) {
  QwkHeaderFields f;
  f.Number = 4711;
  f.Date = "03-05-94";
  f.Time = "09:05";
  f.To = "Ann Reader";
  f.From = "bob o'neil";
  f.Subject = "A subject of forty characters, cut here!";
  f.Reference = 123456;
  f.BlockCount = 3;
  f.Conference = 200;
  QwkBlock b{};
  // A filler that is neither blank nor zero exposes any byte the encoder leaves untouched.
  b.fill(0x55);
  EncodeQwkHeader(f, b);
  EXPECT_EQ(b[0], '-');
  EXPECT_EQ(Field(b, 1, 7), "4711   ");
  EXPECT_EQ(Field(b, 8, 8), "03-05-94");
  EXPECT_EQ(Field(b, 16, 5), "09:05");
  // Names and subject are put in upper case here, whatever case the message has.
  EXPECT_EQ(Field(b, 21, 25), "ANN READER               ");
  EXPECT_EQ(Field(b, 46, 25), "BOB O'NEIL               ");
  EXPECT_EQ(Field(b, 71, 25), "A SUBJECT OF FORTY CHARAC");
  EXPECT_EQ(Field(b, 96, 12), std::string(12, ' '));
  EXPECT_EQ(Field(b, 108, 8), "123456  ");
  EXPECT_EQ(Field(b, 116, 6), "3     ");
  EXPECT_EQ(b[122], 0xE1);
  // Readers take the conference as a 16-bit little-endian number.
  EXPECT_EQ(b[123], 200);
  // 200 fits in the low byte, so the high byte is zero.
  EXPECT_EQ(b[124], 0);
  EXPECT_EQ(b[125], 0);
  EXPECT_EQ(b[126], 0);
  EXPECT_EQ(b[127], 0);
}

TEST(QwkHeader, LongNumbersAreCutToTheirFirstDigits) {
  QwkHeaderFields f;
  // Eight digits meet a field of seven. The last digit is lost, not the first, so the text no
  // longer has the number's value.
  f.Number = 12345678;
  f.Reference = 1234567890;
  QwkBlock b{};
  EncodeQwkHeader(f, b);
  EXPECT_EQ(Field(b, 1, 7), "1234567");
  EXPECT_EQ(Field(b, 108, 8), "12345678");
  // No message replied to: the reference is blanks, not a zero.
  f.Reference = 0;
  EncodeQwkHeader(f, b);
  // The block still holds the digits of the call before, so the blanks must really be written over
  // them.
  EXPECT_EQ(Field(b, 108, 8), std::string(8, ' '));
}

// The true names and subject open the text whenever the 25 upper-cased
// characters of the header would show them otherwise.
TEST(QwkHeaderLines, OpenTheTextWhenTheHeaderCannotShowTheTruth) {
  const std::string s40 = "Forty characters of subject, all of them";
  ASSERT_EQ(s40.size(), 40u);
  const std::string x25(25, 'X');
  using Lines = std::vector<std::string>;
  const struct {
    std::string From, To, Subject;
    Lines Expected;
  } cases[] = {
      // Shown truly: nothing added.
      {"LEE PARK", "ALL", "HELLO", {}},
      {x25, x25, x25, {}},
      {"LEE PARK", "", "CAF\x82 \x81 1.5", {}},  // CP437 letters have no case here
      // A lower-case letter in any one of the three: all three lines.
      {"Lee Park", "ALL", "HELLO", {"From: Lee Park", "To: ALL", "Subject: HELLO", ""}},
      {"LEE PARK", "Robin Hale", "HELLO",
       {"From: LEE PARK", "To: Robin Hale", "Subject: HELLO", ""}},
      {"LEE PARK", "ALL", "QWK question - caf\x82 \x81",
       {"From: LEE PARK", "To: ALL", "Subject: QWK question - caf\x82 \x81", ""}},
      // Longer than the field.
      {"LEE PARK", "ALL", x25 + "Y", {"From: LEE PARK", "To: ALL", "Subject: " + x25 + "Y", ""}},
      {"Lee Park", "All", s40, {"From: Lee Park", "To: All", "Subject: " + s40, ""}},
      // No recipient, no subject: no line for them.
      {"Lee Park", "", "", {"From: Lee Park", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QwkHeaderLines(c.From, c.To, c.Subject), c.Expected) << c.From << "/" << c.To << "/"
                                                                   << c.Subject;
}

TEST(QwkBanner, TextThenZeros) {
  QwkBlock b = QwkBannerBlock();
  EXPECT_EQ(Field(b, 0, kQwkBanner.size()), kQwkBanner);
  for (size_t i = kQwkBanner.size(); i < kQwkBlockSize; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(QwkText, BlocksOfLinesEndedByE3) {
  // No lines: a header block only.
  EXPECT_EQ(QwkBlockCount({}), 1);
  // With no lines there is no text block either, and the count of 1 is the header alone.
  EXPECT_TRUE(EncodeQwkText({}).empty());

  // One two-character line: the characters, E3h, 125 zero bytes.
  std::vector<uint8_t> one = EncodeQwkText({"Hi"});
  ASSERT_EQ(one.size(), 128u);
  EXPECT_EQ(one[0], 'H');
  EXPECT_EQ(one[1], 'i');
  EXPECT_EQ(one[2], 0xE3);
  for (size_t i = 3; i < 128; ++i) ASSERT_EQ(one[i], 0) << i;
  EXPECT_EQ(QwkBlockCount({"Hi"}), 2);

  // Exactly 128 bytes with the E3h ends: one full block, no zero fill.
  std::vector<std::string> exact = {std::string(63, 'a'), std::string(63, 'b')};
  std::vector<uint8_t> full = EncodeQwkText(exact);
  ASSERT_EQ(full.size(), 128u);
  EXPECT_EQ(full[63], 0xE3);
  EXPECT_EQ(full[127], 0xE3);
  EXPECT_EQ(QwkBlockCount(exact), 2);

  // One byte more spills into a second block; empty lines are just E3h.
  std::vector<std::string> spill = {std::string(127, 'x'), ""};
  std::vector<uint8_t> two = EncodeQwkText(spill);
  ASSERT_EQ(two.size(), 256u);
  EXPECT_EQ(two[127], 0xE3);
  EXPECT_EQ(two[128], 0xE3);
  EXPECT_EQ(two[129], 0);
  EXPECT_EQ(QwkBlockCount(spill), 3);
}

TEST(QwkIndex, RecordIsMbfThenConference) {
  // Block number 2 becomes the four bytes 00 00 00 82h, and conference 3 takes the single byte
  // after them.
  auto r = QwkIndexRecord(2, 3);
  EXPECT_EQ(r, (std::array<uint8_t, 5>{0x00, 0x00, 0x00, 0x82, 0x03}));
}

}  // namespace
}  // namespace owlgate
