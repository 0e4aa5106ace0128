/*
 * Builds test times and swaps the platform clock, keeping the previous one for the destructor to
 * put back.
 */
#include "support/test_clocks.h"

#include <utility>

namespace owlgate::testing {

platform::DosDateTime DosTime(int year, int month, int day, int hour, int minute, int second) {
  platform::DosDateTime t;
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  // Reading it back through FakeClock fills in the weekday.
  return platform::FakeClock(t).Now();
}

ScopedFakeClock::ScopedFakeClock(const platform::DosDateTime& start) {
  auto clock = std::make_unique<platform::FakeClock>(start);
  // Taken before the move, which leaves clock null; ownership goes to SetClock and clock_ only
  // observes.
  clock_ = clock.get();
  previous_ = platform::SetClock(std::move(clock));
}

ScopedFakeClock::~ScopedFakeClock() { platform::SetClock(std::move(previous_)); }

}  // namespace owlgate::testing
