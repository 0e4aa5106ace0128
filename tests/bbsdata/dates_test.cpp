#include "bbsdata/dates.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "platform/clock.h"

namespace owlgate {
namespace {

TEST(DatesTest, JulianDayEdgeCases) {
  EXPECT_EQ(JulianDay(1970, 1, 1), kJulianDayOf1970);
  EXPECT_EQ(JulianDay(2000, 1, 1), 2451545);
  EXPECT_EQ(JulianDay(1858, 11, 17), 2400001);  // modified Julian day 0 (+ 1/2)
  // Century leap rules: 2000 is a leap year, 1900 and 2100 are not.
  EXPECT_EQ(JulianDay(2000, 3, 1) - JulianDay(2000, 2, 28), 2);
  EXPECT_EQ(JulianDay(1900, 3, 1) - JulianDay(1900, 2, 28), 1);
  EXPECT_EQ(JulianDay(2100, 3, 1) - JulianDay(2100, 2, 28), 1);
  EXPECT_EQ(JulianDay(2024, 3, 1) - JulianDay(2024, 2, 28), 2);
  EXPECT_EQ(JulianDay(2001, 1, 1) - JulianDay(2000, 12, 31), 1);
}

// Every day from 1600 to 2400 converts to consecutive day numbers and back
// to itself: catches rounding slips of the floating-point formulas at month
// and year ends, where they hide.
TEST(DatesTest, JulianRoundTripOverFourCenturies) {
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t expected = JulianDay(1600, 1, 1);
  for (int y = 1600; y <= 2400; ++y) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    for (int m = 1; m <= 12; ++m) {
      const int days = kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
      for (int d = 1; d <= days; ++d, ++expected) {
        ASSERT_EQ(JulianDay(y, m, d), expected) << y << '-' << m << '-' << d;
        const CalendarDate back = JulianToDate(expected);
        ASSERT_TRUE(back.Year == y && back.Month == m && back.Day == d)
            << y << '-' << m << '-' << d << " came back as " << back.Year << '-' << back.Month
            << '-' << back.Day;
      }
    }
  }
}

TEST(DatesTest, UnixToDateTime) {
  struct Case {
    int32_t Seconds;
    DateTime Want;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {86399, {1970, 1, 1, 23, 59, 59}},
      {86400, {1970, 1, 2, 0, 0, 0}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
      {951868799, {2000, 2, 29, 23, 59, 59}},
      {1700000000, {2023, 11, 14, 22, 13, 20}},
      {INT32_MAX, {2038, 1, 19, 3, 14, 7}},
      // Before 1970: the instant before the epoch, not a negative time of day.
      {-1, {1969, 12, 31, 23, 59, 59}},
      {-86400, {1969, 12, 31, 0, 0, 0}},
      {INT32_MIN, {1901, 12, 13, 20, 45, 52}},
  };
  for (const Case& c : cases) {
    const DateTime got = UnixToDateTime(c.Seconds);
    EXPECT_TRUE(got.Year == c.Want.Year && got.Month == c.Want.Month && got.Day == c.Want.Day &&
                got.Hour == c.Want.Hour && got.Minute == c.Want.Minute &&
                got.Second == c.Want.Second)
        << c.Seconds << " gave " << got.Year << '-' << got.Month << '-' << got.Day << ' '
        << got.Hour << ':' << got.Minute << ':' << got.Second;
  }
}

TEST(DatesTest, TodayComesFromTheDoorsClock) {
  platform::DosDateTime now;
  now.Year = 2001;
  now.Month = 3;
  now.Day = 5;
  now.Hour = 23;
  now.Minute = 7;
  now.Second = 59;
  now.Hundredths = 99;
  now.DayOfWeek = 1;
  auto previous = platform::SetClock(std::make_unique<platform::FakeClock>(now));

  uint8_t date[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint8_t time[3] = {0xAA, 0xAA, 0xAA};
  GetDateBytes(date);
  GetTimeBytes(time);
  const int weekday = DayOfWeekToday();
  platform::SetClock(std::move(previous));

  EXPECT_EQ(date[0], 1);
  EXPECT_EQ(date[1], 3);
  EXPECT_EQ(date[2], 5);
  EXPECT_EQ(date[3], 0xAA);  // exactly three bytes written
  EXPECT_EQ(time[0], 23);
  EXPECT_EQ(time[1], 7);
  EXPECT_EQ(time[2], 0xAA);  // seconds are dropped, not stored
  EXPECT_EQ(weekday, 1);
}

}  // namespace
}  // namespace owlgate
