#include "support/test_clocks.h"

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

void FrozenClock::SleepTicks(uint32_t ticks) { ticks_ += ticks; }

void FrozenClock::Yield() { ++ticks_; }

}  // namespace owlgate::testing
