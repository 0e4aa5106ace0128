/*
 * Checks that integers are stored low byte first and that length-prefixed strings stay within
 * their field.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace owlgate {
namespace {

TEST(BytesTest, LittleEndianRoundTrip) {
  std::array<uint8_t, 8> buf{};
  PutU16(buf, 0, 0x1234);
  PutU32(buf, 2, 0xA1B2C3D4u);
  PutI16(buf, 6, -2);
  EXPECT_EQ(buf[0], 0x34);
  EXPECT_EQ(buf[1], 0x12);
  EXPECT_EQ(buf[2], 0xD4);
  EXPECT_EQ(buf[5], 0xA1);
  EXPECT_EQ(GetU16(buf, 0), 0x1234);
  EXPECT_EQ(GetU32(buf, 2), 0xA1B2C3D4u);
  EXPECT_EQ(GetI16(buf, 6), -2);
}

TEST(BytesTest, ShortStringLengthAboveCapacityIsCut) {
  // The length byte claims 200, but the field has room for 5.
  std::array<uint8_t, 6> buf{200, 'A', 'B', 'C', 'D', 'E'};
  EXPECT_EQ(GetShortString(buf, 0, 5), "ABCDE");
  PutShortString(buf, 0, 5, "xy");
  EXPECT_EQ(buf[0], 2);
  // "xy" fills bytes 1 and 2; the old 'C' after it is cleared.
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(GetShortString(buf, 0, 5), "xy");
}

}  // namespace
}  // namespace owlgate
