#include "bbsdata/dates.h"

#include <cmath>

#include "platform/clock.h"

namespace owlgate {
namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Truncation toward zero, as the formulas are written.
double Int(double v) { return std::trunc(v); }

}  // namespace

void GetDateBytes(uint8_t* p) {
  const platform::DosDateTime now = platform::GetClock().Now();
  p[0] = static_cast<uint8_t>(now.Year % 100);
  p[1] = static_cast<uint8_t>(now.Month);
  p[2] = static_cast<uint8_t>(now.Day);
}

void GetTimeBytes(uint8_t* p) {
  const platform::DosDateTime now = platform::GetClock().Now();
  p[0] = static_cast<uint8_t>(now.Hour);
  p[1] = static_cast<uint8_t>(now.Minute);
}

int DayOfWeekToday() { return platform::GetClock().Now().DayOfWeek; }

// The year is counted from March (M - 2.85 puts January and February at the
// end of the previous year), so the leap day is the last day of a year.
int32_t JulianDay(int year, int month, int day) {
  const double x = year + (month - 2.85) / 12.0;
  const double g = Int(Int(367.0 * x) - Int(x) - 0.75 * Int(x) + day);
  const double l = Int(g - 0.75 * Int(x / 100.0));
  return static_cast<int32_t>(l) + 1721115;
}

CalendarDate JulianToDate(int32_t julian_day) {
  double b = static_cast<double>(julian_day) - 1721119.0;
  const double c = Int((b - 0.2) / 36524.25);
  b = b + c - Int(c / 4.0);
  const double y = Int((b - 0.2) / 365.25);
  const double e = Int(365.25 * y);
  const double f = Int((b - e - 0.5) / 30.6);
  CalendarDate date;
  date.Day = static_cast<int>(Int(b - e - 30.6 * f + 0.5));
  if (f > 9) {
    date.Year = static_cast<int>(y) + 1;
    date.Month = static_cast<int>(f) - 9;
  } else {
    date.Year = static_cast<int>(y);
    date.Month = static_cast<int>(f) + 3;
  }
  return date;
}

// Whole days are counted down (floor), so a time before 1970 lands on the
// day before with a non-negative time of day rather than on 1970-01-01
// with a negative one.
DateTime UnixToDateTime(int32_t seconds) {
  int32_t days = seconds / kSecondsPerDay;
  int32_t rest = seconds - days * kSecondsPerDay;
  if (rest < 0) {
    --days;
    rest += kSecondsPerDay;
  }
  DateTime dt;
  dt.Hour = static_cast<int16_t>(rest / 3600);
  dt.Minute = static_cast<int16_t>((rest - dt.Hour * 3600) / 60);
  dt.Second = static_cast<int16_t>(rest - dt.Hour * 3600 - dt.Minute * 60);
  const CalendarDate date = JulianToDate(days + JulianDay(1970, 1, 1));
  dt.Year = static_cast<int16_t>(date.Year);
  dt.Month = static_cast<int16_t>(date.Month);
  dt.Day = static_cast<int16_t>(date.Day);
  return dt;
}

}  // namespace owlgate
