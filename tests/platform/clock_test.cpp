#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ScopedEnv;

TEST(ClockTest, OwlgateNowStartsTheClockAtThatLocalTimeAndItRunsOn) {
  struct TzsetAfter {
    ~TzsetAfter() { tzset(); }
  } restore_zone;
  ScopedEnv tz("TZ", "America/New_York");
  tzset();
  ScopedEnv now("OWLGATE_NOW", "2024-02-29T23:59:59");
  auto clock = MakeSystemClock();
  DosDateTime t = clock->Now();
  EXPECT_EQ(t.Year, 2024);
  EXPECT_EQ(t.Month, 2);
  EXPECT_EQ(t.Day, 29);
  EXPECT_EQ(t.Hour, 23);
  EXPECT_EQ(t.Minute, 59);
  EXPECT_EQ(t.Second, 59);
  EXPECT_EQ(t.DayOfWeek, 4);  // a Thursday
  uint32_t t0 = clock->Ticks();
  clock->SleepTicks(20);  // 1.1 seconds, never less
  EXPECT_GE(clock->Ticks() - t0, 20u);
  // Loose on purpose: a loaded machine may run the test late by seconds. That
  // a wait sleeps once is counted exactly on the fake clock in WaitTest.
  EXPECT_LE(clock->Ticks() - t0, 20u + 182u);  // at most ten seconds late
  DosDateTime later = clock->Now();
  EXPECT_EQ(later.Month, 3);  // ran on past midnight into March 1st
  EXPECT_EQ(later.Day, 1);
  EXPECT_EQ(later.DayOfWeek, 5);
}

// Short sleeps start anywhere within a tick; each still lasts its ticks as
// the counter and the monotonic clock see them.
TEST(ClockTest, HostSleepsAreNeverShorterThanTheirTicks) {
  auto clock = MakeSystemClock();
  for (uint32_t ticks : {1u, 1u, 2u, 1u, 3u}) {
    const uint32_t before = clock->Ticks();
    const auto start = std::chrono::steady_clock::now();
    clock->SleepTicks(ticks);
    const double slept =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(clock->Ticks() - before, ticks);
    EXPECT_GE(slept, ticks / kTicksPerSecond);
  }
}

TEST(ClockTest, MalformedOwlgateNowFallsBackToTheHostClock) {
  for (const char* bad : {"2024-02-29", "2024-13-01T00:00:00", "2024-02-29 10:00:00",
                          "x024-02-29T10:00:00", "2024-02-29T10:00:00Z"}) {
    DosDateTime parsed;
    EXPECT_FALSE(ParseDosDateTimeText(bad, parsed)) << bad;
  }
  ScopedEnv now("OWLGATE_NOW", "yesterday");
  auto clock = MakeSystemClock();
  EXPECT_GE(clock->Now().Year, 2024);
}

TEST(ClockTest, ReplaceableClockAndLocalEpochSeconds) {
  DosDateTime start;
  start.Year = 2001;
  start.Month = 9;
  start.Day = 9;
  start.Hour = 1;
  start.Minute = 46;
  start.Second = 40;
  auto fake = std::make_unique<FakeClock>(start);
  FakeClock* f = fake.get();
  auto old = SetClock(std::move(fake));
  EXPECT_EQ(LocalEpochSeconds(), 1000000000);
  EXPECT_EQ(GetClock().Now().DayOfWeek, 0);    // a Sunday
  f->AdvanceTicks(183);                        // 183 ticks = 10.05 s
  EXPECT_EQ(GetClock().Now().Second, 50);
  GetClock().Yield();
  EXPECT_EQ(f->yields(), 1);
  f->SetTicks(0xFFFFFFFFu);
  f->AdvanceTicks(2);
  EXPECT_EQ(GetClock().Ticks(), 1u);  // the counter wraps modulo 2^32
  SetClock(std::move(old));
}

}  // namespace
}  // namespace owlgate::platform
