/*
 * Supplies the door's date and time and its wrapping 32-bit tick counter through the Clock held by
 * the current DoorContext. GetClock() creates a system clock on first use unless SetClock() has
 * installed another. The system clock takes dates from the host's real time plus a fixed offset,
 * but ticks from the monotonic clock, so setting the host's time does not disturb tick waits.
 * FakeClock keeps both as plain counters that move only through its own methods.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/door_context.h"
#include "platform/console.h"

namespace owlgate::platform {

namespace {

// The date and time fields of t as the C library's broken-down time (the
// weekday, year day and summer-time flag left 0).
struct tm ToTm(const DosDateTime& t) {
  struct tm tm {};
  // The C library counts years from 1900 and months from 0, so March 1994 becomes 94 and 2. FromTm
  // undoes both shifts.
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  return tm;
}

DosDateTime FromTm(const struct tm& tm, int hundredths) {
  DosDateTime d;
  d.Year = tm.tm_year + 1900;
  d.Month = tm.tm_mon + 1;
  d.Day = tm.tm_mday;
  d.Hour = tm.tm_hour;
  d.Minute = tm.tm_min;
  d.Second = tm.tm_sec;
  d.Hundredths = hundredths;
  d.DayOfWeek = tm.tm_wday;
  return d;
}

void SleepSeconds(double seconds) {
  if (seconds <= 0) return;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  // After a signal nanosleep leaves the unslept time in ts, so each retry sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint32_t TicksOfSeconds(double seconds) {
  // Modulo 2^32, as the BIOS counter the door's wait loops compare with.
  return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(seconds * kTicksPerSecond)) &
                               0xFFFFFFFFu);
}

double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sleeps until the monotonic clock, which the tick counter reads, has run
// `ticks` ticks on: the duration is rounded up to the next nanosecond and
// one more is added, so the counter read afterwards is never short of them.
// The deadline is absolute, so a signal that interrupts the sleep does not
// stretch it.
void SleepUntilTicksPassed(uint32_t ticks) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto nanoseconds =
      static_cast<int64_t>(std::ceil(static_cast<double>(ticks) * 1e9 / kTicksPerSecond)) + 1;
  // Carries whole seconds, as tv_nsec must stay below 1000000000: 900000000 + 250000001 gives one
  // more second and 150000001 ns.
  const int64_t total = static_cast<int64_t>(deadline.tv_nsec) + nanoseconds;
  deadline.tv_sec += static_cast<time_t>(total / 1000000000);
  deadline.tv_nsec = static_cast<long>(total % 1000000000);
  // Unlike nanosleep, this call returns the error number and does not set errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

class SystemClock : public Clock {
 public:
  explicit SystemClock(int64_t offset_seconds) : offset_(offset_seconds) {}

  DosDateTime Now() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Added before the conversion, so that the offset carries through hours, days and months and
    // the zone's rules apply to the shifted time.
    time_t t = static_cast<time_t>(ts.tv_sec + offset_);
    struct tm tm;
    localtime_r(&t, &tm);
    return FromTm(tm, static_cast<int>(ts.tv_nsec / 10000000));
  }
  uint32_t Ticks() override { return TicksOfSeconds(MonotonicSeconds()); }
  void SleepTicks(uint32_t ticks) override { SleepUntilTicksPassed(ticks); }
  void Yield() override {
    sched_yield();
    // sched_yield can return at once when nothing else is ready; the 1 ms sleep keeps a polling
    // loop from using a whole processor.
    SleepSeconds(0.001);
  }

 private:
  int64_t offset_;  // seconds added to the host's time (OWLGATE_NOW)
};

struct ClockSlot {
  std::unique_ptr<Clock> Installed;
};

std::unique_ptr<Clock>& Slot() { return DoorContext::Current().Get<ClockSlot>().Installed; }

}  // namespace

// Accepts only the exact 19-character form and leaves `out` untouched on failure.
bool ParseDosDateTimeText(const std::string& text, DosDateTime& out) {
  int y, mo, d, h, mi, s;
  char tail;
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  // sscanf alone would take blanks and signs, such as "+5" for a month, so every digit position is
  // checked first.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
      6) {
    return false;
  }
  // Hours, minutes and seconds need no lower bound, because digits alone cannot give a negative
  // number.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 1970) {
    return false;
  }
  out = DosDateTime{};
  out.Year = y;
  out.Month = mo;
  out.Day = d;
  out.Hour = h;
  out.Minute = mi;
  out.Second = s;
  return true;
}

std::unique_ptr<Clock> MakeSystemClock() {
  int64_t offset = 0;
  if (const char* now = std::getenv("OWLGATE_NOW"); now != nullptr && *now != '\0') {
    DosDateTime want;
    if (!ParseDosDateTimeText(now, want)) {
      OperatorMessage("owlgate: OWLGATE_NOW must be YYYY-MM-DDTHH:MM:SS; using the host's clock");
    } else {
      struct tm tm = ToTm(want);
      tm.tm_isdst = -1;  // the zone's rules say whether summer time applies
      time_t start = mktime(&tm);
      // Only the distance from the host's time is kept, so the clock runs on from the wanted
      // moment: a time one hour ahead gives 3600.
      offset = static_cast<int64_t>(start) - static_cast<int64_t>(time(nullptr));
    }
  }
  return std::make_unique<SystemClock>(offset);
}

// The reference is good only while that clock stays alive; replacing it through SetClock() hands
// its ownership to the caller.
Clock& GetClock() {
  std::unique_ptr<Clock>& slot = Slot();
  if (!slot) slot = MakeSystemClock();
  return *slot;
}

// Returns the previous clock, or null if there was none, so a caller can put it back. Installing
// null makes the next GetClock() build a system clock.
std::unique_ptr<Clock> SetClock(std::unique_ptr<Clock> clock) {
  std::unique_ptr<Clock>& slot = Slot();
  std::unique_ptr<Clock> old = std::move(slot);
  slot = std::move(clock);
  return old;
}

int64_t LocalEpochSeconds() {
  struct tm tm = ToTm(GetClock().Now());
  // timegm reads the local fields as if they were UTC, so 01:00 on 1 January 1970 gives 3600 in
  // any zone. The result is not comparable with time().
  return static_cast<int64_t>(timegm(&tm));
}

FakeClock::FakeClock(const DosDateTime& start) { Set(start); }

// Moves the date only; the tick counter keeps its value. timegm here and gmtime_r in Now() keep
// the host's zone out of it.
void FakeClock::Set(const DosDateTime& when) {
  struct tm tm = ToTm(when);
  centiseconds_ = static_cast<int64_t>(timegm(&tm)) * 100 + when.Hundredths;
}

DosDateTime FakeClock::Now() {
  time_t t = static_cast<time_t>(centiseconds_ / 100);
  struct tm tm;
  gmtime_r(&t, &tm);
  return FromTm(tm, static_cast<int>(centiseconds_ % 100));
}

uint32_t FakeClock::Ticks() { return ticks_; }

void FakeClock::SleepTicks(uint32_t ticks) {
  ++sleeps_;
  AdvanceTicks(ticks);
}

void FakeClock::Yield() {
  ++yields_;
  // Time must move here, or a loop that yields until Ticks() changes would never end.
  AdvanceTicks(1);
}

void FakeClock::AdvanceTicks(uint32_t ticks) {
  ticks_ += ticks;
  // A tick need not be a whole number of centiseconds, so the fraction is carried to the next
  // call. If a tick were 5.5 centiseconds, two single ticks would add 5 and then 6.
  tick_remainder_ += static_cast<double>(ticks) * 100.0 / kTicksPerSecond;
  auto whole = static_cast<int64_t>(tick_remainder_);
  centiseconds_ += whole;
  tick_remainder_ -= static_cast<double>(whole);
}

void FakeClock::AdvanceSeconds(int64_t seconds) {
  centiseconds_ += seconds * 100;
  // Adds whole ticks only and leaves tick_remainder_ as it was.
  ticks_ += TicksOfSeconds(static_cast<double>(seconds));
}

}  // namespace owlgate::platform
