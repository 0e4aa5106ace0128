#include "support/test_clocks.h"

#include <utility>

namespace owlgate::testing {

platform::DosDateTime DosTime(int year, int month, int day, int hour, int minute, int second) {
  platform::DosDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  // Reading it back through FakeClock fills in the weekday.
  return platform::FakeClock(t).Now();
}

ScopedFakeClock::ScopedFakeClock(const platform::DosDateTime& start) {
  auto clock = std::make_unique<platform::FakeClock>(start);
  clock_ = clock.get();
  previous_ = platform::SetClock(std::move(clock));
}

ScopedFakeClock::~ScopedFakeClock() { platform::SetClock(std::move(previous_)); }

}  // namespace owlgate::testing
