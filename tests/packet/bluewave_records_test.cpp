/*
 * Encodes Blue Wave records from field structures and checks each field at its byte offset in the
 * result. The buffers are filled with AAh first, so a byte the encoder forgets to write shows up
 * where a zero is expected. Text fields are compared over their full width, padding included, and
 * numbers are read back with GetU16 and GetU32. The last test covers the date text that goes into
 * a message record.
 */
#include "packet/bluewave_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"

namespace owlgate {
namespace {

// The length is passed explicitly, so NUL bytes are copied too and the padding takes part in the
// comparison.
std::string Bytes_(const std::vector<uint8_t>& b, size_t off, size_t len) {
  return std::string(reinterpret_cast<const char*>(b.data() + off), len);
}

std::string Padded(std::string s, size_t len) {
  s.resize(len, '\0');
  return s;
}

TEST(InfHeader, FieldsAtTheirOffsetsAndZerosBetween) {
  InfHeaderFields f;
  // Five slots of 13 bytes follow the first byte, at 1 + 13 * i. The empty third name keeps its
  // slot, so the fourth still starts at 40.
  f.ReaderFiles = {"WELCOME", "news", "", "GOODBYE.TXT", "ABCDEFGHIJKLM"};
  f.CallerName = "Ann Reader";
  f.SysopName = "Sam Sysop";
  f.BbsName = "The Owl's Nest";
  std::vector<uint8_t> b(kInfHeaderSize, 0xAA);
  EncodeInfHeader(f, b);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(Bytes_(b, 1, 13), Padded("WELCOME", 13));
  EXPECT_EQ(Bytes_(b, 14, 13), Padded("news", 13));
  EXPECT_EQ(Bytes_(b, 27, 13), Padded("", 13));
  EXPECT_EQ(Bytes_(b, 40, 13), Padded("GOODBYE.TXT", 13));
  EXPECT_EQ(Bytes_(b, 53, 13), "ABCDEFGHIJKLM");  // fills its field: no NUL
  EXPECT_EQ(Bytes_(b, 76, 43), Padded("Ann Reader", 43));
  // The caller's name is stored twice in a row, the second copy starting where the first ends: 76
  // + 43 = 119.
  EXPECT_EQ(Bytes_(b, 119, 43), Padded("Ann Reader", 43));
  EXPECT_EQ(Bytes_(b, 192, 41), Padded("Sam Sysop", 41));
  EXPECT_EQ(Bytes_(b, 235, 65), Padded("The Owl's Nest", 65));
  // The pairs are the gaps between fields, with the end not included: the fifth file name ends at
  // 53 + 13 = 66 and the next field starts at 76.
  for (auto [from, to] : {std::pair{66, 76}, {162, 192}, {233, 235}, {300, 1230}})
    for (int i = from; i < to; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(InfArea, RecordAndFlags) {
  InfAreaFields f;
  f.AreaNumber = 12;
  f.Tag = "GENERAL";
  f.Title = "General discussion";
  f.Flags = AreaFlags(true, false, true);
  std::vector<uint8_t> b(kInfAreaSize, 0xAA);
  EncodeInfArea(f, b);
  EXPECT_EQ(Bytes_(b, 0, 6), Padded("12", 6));
  EXPECT_EQ(Bytes_(b, 6, 21), Padded("GENERAL", 21));
  EXPECT_EQ(Bytes_(b, 27, 50), Padded("General discussion", 50));
  EXPECT_EQ(GetU16(b, 77), 0x004B);
  EXPECT_EQ(b[79], 0);

  // Comparing rows separates the bits: MayPost adds 20h (4Bh to 6Bh, 42h to 62h), and Networked
  // adds 09h (42h to 4Bh).
  struct Case {
    bool Networked, MayPost, Joined;
    uint16_t Flags;
  } cases[] = {
      {true, false, true, 0x004B},
      {true, true, true, 0x006B},
      {false, false, false, 0x0042},
      {false, true, false, 0x0062},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AreaFlags(c.Networked, c.MayPost, c.Joined), c.Flags) << c.Flags;
}

TEST(MixAndFti, RecordsAtTheirOffsets) {
  std::vector<uint8_t> mix(kMixRecordSize, 0xAA);
  // The last number is a byte position in the message file. A record there is 186 bytes long, so 3
  // * 186 = 558 is where the fourth one starts.
  EncodeMix({2, 7, 1, 3 * 186}, mix);
  EXPECT_EQ(Bytes_(mix, 0, 6), Padded("2", 6));
  EXPECT_EQ(GetU16(mix, 6), 7);
  EXPECT_EQ(GetU16(mix, 8), 1);
  EXPECT_EQ(GetU32(mix, 10), 558u);

  FtiFields f;
  f.From = "Bob Writer";
  f.To = "Ann Reader";
  // Eight characters more than the field holds: the subject is cut to 72 and then has no closing
  // NUL.
  f.Subject = std::string(80, 's');
  f.DateText = "05 Mar 94  09:05:00";
  // Each of these numbers has bytes that differ from one another and from its neighbours, so
  // swapped bytes or swapped fields cannot go unnoticed.
  f.Number = 0x1234;
  f.ReplyTo = 0x0102;
  f.ReplyAt = 0x0304;
  f.TextPosition = 0x01020304;
  f.TextLength = 5;
  f.Zone = 1;
  f.Net = 2;
  f.Node = 3;
  std::vector<uint8_t> b(kFtiRecordSize, 0xAA);
  EncodeFti(f, b);
  EXPECT_EQ(Bytes_(b, 0, 36), Padded("Bob Writer", 36));
  EXPECT_EQ(Bytes_(b, 36, 36), Padded("Ann Reader", 36));
  EXPECT_EQ(Bytes_(b, 72, 72), std::string(72, 's'));
  EXPECT_EQ(Bytes_(b, 144, 20), Padded("05 Mar 94  09:05:00", 20));
  EXPECT_EQ(GetU16(b, 164), 0x1234);
  EXPECT_EQ(GetU16(b, 166), 0x0102);
  EXPECT_EQ(GetU16(b, 168), 0x0304);
  EXPECT_EQ(GetU32(b, 170), 0x01020304u);
  EXPECT_EQ(GetU32(b, 174), 5u);
  EXPECT_EQ(GetU16(b, 178), 0);
  EXPECT_EQ(GetU16(b, 180), 1);
  EXPECT_EQ(GetU16(b, 182), 2);
  EXPECT_EQ(GetU16(b, 184), 3);
}

// Day comes before month in the arguments. Seconds are not passed in, so they are written as 00.
TEST(BlueWaveDate, TextOfTheMessageDate) {
  // Hours, minutes and seconds always take two digits.
  EXPECT_EQ(BlueWaveDateText(5, 3, 94, 9, 5), "05 Mar 94  09:05:00");
  EXPECT_EQ(BlueWaveDateText(25, 12, 93, 14, 30), "25 Dec 93  14:30:00");
  EXPECT_EQ(BlueWaveDateText(1, 1, 5, 0, 0), "01 Jan 05  00:00:00");
  EXPECT_EQ(BlueWaveDateText(1, 13, 5, 0, 0), "01 ??? 05  00:00:00");
}

}  // namespace
}  // namespace owlgate
