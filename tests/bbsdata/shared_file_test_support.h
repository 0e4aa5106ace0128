// Test doubles for the shared-file layer: a clock that moves only when the
// code under test yields or sleeps, and a region-lock seam that counts calls.
#ifndef OWLGATE_TESTS_BBSDATA_SHARED_FILE_TEST_SUPPORT_H_
#define OWLGATE_TESTS_BBSDATA_SHARED_FILE_TEST_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "bbsdata/multitasker.h"
#include "bbsdata/shared_file.h"
#include "platform/clock.h"

namespace owlgate::testing {

// Time advances `step_us` microseconds per Yield and by whole ticks per
// SleepTicks; `on_yield` runs after each Yield (to change the world mid-wait).
class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(int64_t step_us = 10000) : step_us_(step_us) {}
  platform::DosDateTime Now() override {
    platform::DosDateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 22;
    const int64_t centis = now_us_ / 10000;
    t.hundredths = static_cast<int>(centis % 100);
    t.second = static_cast<int>((centis / 100) % 60);
    t.minute = static_cast<int>((centis / 6000) % 60);
    return t;
  }
  uint32_t Ticks() override {
    return static_cast<uint32_t>(static_cast<double>(now_us_) * platform::kTicksPerSecond / 1e6);
  }
  void SleepTicks(uint32_t ticks) override {
    now_us_ += static_cast<int64_t>(ticks * 1e6 / platform::kTicksPerSecond) + 1;
  }
  void Yield() override {
    now_us_ += step_us_;
    ++yields;
    if (on_yield) on_yield();
  }
  int64_t now_us() const { return now_us_; }
  void set_now_us(int64_t us) { now_us_ = us; }

  int64_t yields = 0;
  std::function<void()> on_yield;

 private:
  int64_t step_us_;
  int64_t now_us_ = 0;
};

// Installs a FakeClock for the scope; restores the previous clock after.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(int64_t step_us = 10000) {
    auto clock = std::make_unique<FakeClock>(step_us);
    clock_ = clock.get();
    old_ = platform::SetClock(std::move(clock));
  }
  ~ScopedFakeClock() { platform::SetClock(std::move(old_)); }
  FakeClock& operator*() { return *clock_; }
  FakeClock* operator->() { return clock_; }

 private:
  FakeClock* clock_;
  std::unique_ptr<platform::Clock> old_;
};

// Counts region lock and unlock calls made through LockRegion, then issues
// them on the host (or returns `forced_result` when it is not 0).
struct LockCounter {
  static inline int locks = 0;
  static inline int unlocks = 0;
  static inline int forced_result = 0;
  static int Call(RegionLock function, platform::DosFile& file, uint32_t offset,
                  uint32_t length) {
    (function == RegionLock::kLock ? locks : unlocks)++;
    if (forced_result != 0) return forced_result;
    return function == RegionLock::kLock ? file.Lock(offset, length) : file.Unlock(offset, length);
  }
};

class ScopedLockCounter {
 public:
  ScopedLockCounter() {
    LockCounter::locks = LockCounter::unlocks = LockCounter::forced_result = 0;
    old_ = SetRegionLockCall(&LockCounter::Call);
  }
  ~ScopedLockCounter() { SetRegionLockCall(old_); }

 private:
  RegionLockCall old_;
};

// Multinode on for the scope (and timing method 0), off afterwards.
class ScopedMultinode {
 public:
  explicit ScopedMultinode(bool on = true) {
    SetMultinode(on);
    SetTimingMethod(kTimingBiosTimeOfDay);
  }
  ~ScopedMultinode() { SetMultinode(false); }
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_BBSDATA_SHARED_FILE_TEST_SUPPORT_H_
