// Dates and times as the BBS's records keep them, and seconds since 1970
// (Blue Wave) to calendar date and time through Julian day numbers.
//   date bytes: 3 bytes  year mod 100, month 1..12, day 1..31
//   time bytes: 2 bytes  hour 0..23, minute 0..59
// Today's date and time come from platform::GetClock() (host local time).
#ifndef OWLGATE_BBSDATA_DATES_H_
#define OWLGATE_BBSDATA_DATES_H_

#include <cstdint>

namespace owlgate {

inline constexpr int32_t kJulianDayOf1970 = 2440588;  // 1970-01-01

struct DateTime {
  int16_t Year = 1970;  // full year
  int16_t Month = 1;
  int16_t Day = 1;
  int16_t Hour = 0;
  int16_t Minute = 0;
  int16_t Second = 0;
};

struct CalendarDate {
  int Year = 1970;
  int Month = 1;
  int Day = 1;
};

// Writes 3 bytes at p: year mod 100, month, day.
void GetDateBytes(uint8_t* p);
// Writes 2 bytes at p: hour, minute (seconds and hundredths dropped).
void GetTimeBytes(uint8_t* p);
// 0 = Sunday .. 6 = Saturday.
int DayOfWeekToday();

// Proleptic Gregorian calendar; JulianToDate(JulianDay(y, m, d)) == (y, m, d).
int32_t JulianDay(int year, int month, int day);
CalendarDate JulianToDate(int32_t julian_day);

// Seconds since 1970-01-01 00:00:00 to date and time. Negative counts (times
// before 1970) give the instant that many seconds before the epoch.
DateTime UnixToDateTime(int32_t seconds);

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_DATES_H_
