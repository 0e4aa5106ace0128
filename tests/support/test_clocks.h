// The tests' clock is platform::FakeClock; these help set it up.
#ifndef OWLGATE_TESTS_SUPPORT_TEST_CLOCKS_H_
#define OWLGATE_TESTS_SUPPORT_TEST_CLOCKS_H_

#include <memory>

#include "platform/clock.h"

namespace owlgate::testing {

// A local time with its day of the week filled in (hundredths 0).
platform::DosDateTime DosTime(int year, int month, int day, int hour, int minute, int second = 0);

// Makes a FakeClock starting at `start` the door's clock for the scope and
// gives the previous clock back after.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(const platform::DosDateTime& start = {});
  ~ScopedFakeClock();
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

  platform::FakeClock& operator*() { return *clock_; }
  platform::FakeClock* operator->() { return clock_; }

 private:
  platform::FakeClock* clock_;
  std::unique_ptr<platform::Clock> previous_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_TEST_CLOCKS_H_
