// Clocks for tests that platform::FakeClock does not serve.
#ifndef OWLGATE_TESTS_SUPPORT_TEST_CLOCKS_H_
#define OWLGATE_TESTS_SUPPORT_TEST_CLOCKS_H_

#include <cstdint>

#include "platform/clock.h"

namespace owlgate::testing {

// A local time with its day of the week filled in (hundredths 0).
platform::DosDateTime DosTime(int year, int month, int day, int hour, int minute, int second = 0);

// The time of day never moves, however long the code under test sleeps, so
// dates written and time-of-day checks stay put; the tick counter does move
// on SleepTicks and Yield, so waits for a tick deadline still end.
class FrozenClock : public platform::Clock {
 public:
  explicit FrozenClock(const platform::DosDateTime& now) : now_(now) {}
  platform::DosDateTime Now() override { return now_; }
  uint32_t Ticks() override { return ticks_; }
  void SleepTicks(uint32_t ticks) override;
  void Yield() override;

 private:
  platform::DosDateTime now_;
  uint32_t ticks_ = 0;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_TEST_CLOCKS_H_
