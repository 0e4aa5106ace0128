// The door's clock: DOS date/time from host local time, BIOS ticks from the
// monotonic clock (18.2065 ticks per second), waits that never spin.
//
// The clock is replaceable for tests (SetClock); OWLGATE_NOW=YYYY-MM-DDTHH:MM:SS
// starts the default clock at that local time, after which it runs on.
#ifndef OWLGATE_PLATFORM_CLOCK_H_
#define OWLGATE_PLATFORM_CLOCK_H_

#include <cstdint>
#include <memory>
#include <string>

namespace owlgate::platform {

inline constexpr double kTicksPerSecond = 18.2065;

struct DosDateTime {
  int Year = 1980;  // full year
  int Month = 1;    // 1..12
  int Day = 1;      // 1..31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Hundredths = 0;
  int DayOfWeek = 0;  // 0 Sunday .. 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDateTime Now() = 0;
  // BIOS tick count (monotonic; wraps modulo 2^32).
  virtual uint32_t Ticks() = 0;
  // Sleeps `ticks` ticks in one go, never fewer as Ticks() counts them (a
  // fake clock just advances).
  virtual void SleepTicks(uint32_t ticks) = 0;
  // Gives the processor away briefly (sched_yield plus ~1 ms).
  virtual void Yield() = 0;
};

// The door context's clock. The default honours OWLGATE_NOW.
Clock& GetClock();
// Replaces the clock (tests); returns the previous one.
std::unique_ptr<Clock> SetClock(std::unique_ptr<Clock> clock);
// The host clock (with the OWLGATE_NOW offset when set).
std::unique_ptr<Clock> MakeSystemClock();

// Seconds since 1970 of the clock's current local time, read as if it were
// UTC (for stamping files the way DOS would).
int64_t LocalEpochSeconds();

// Parses "YYYY-MM-DDTHH:MM:SS" (the OWLGATE_NOW form, years from 1970);
// false on anything else. DayOfWeek and Hundredths are left 0.
bool ParseDosDateTimeText(const std::string& text, DosDateTime& out);

// A clock that moves only when told to (tests). Sleeping and yielding
// advance it, so retry loops that wait end at once; both are counted.
class FakeClock : public Clock {
 public:
  explicit FakeClock(const DosDateTime& start = {});
  DosDateTime Now() override;
  uint32_t Ticks() override;
  void SleepTicks(uint32_t ticks) override;
  void Yield() override;  // advances one tick

  void Set(const DosDateTime& when);  // the tick counter is left alone
  void AdvanceTicks(uint32_t ticks);
  void AdvanceSeconds(int64_t seconds);
  void SetTicks(uint32_t ticks) { ticks_ = ticks; }
  int yields() const { return yields_; }
  int sleeps() const { return sleeps_; }

 private:
  int64_t centiseconds_ = 0;  // local time as seconds since 1970 x 100
  double tick_remainder_ = 0;
  uint32_t ticks_ = 0;
  int yields_ = 0;
  int sleeps_ = 0;
};

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_CLOCK_H_
