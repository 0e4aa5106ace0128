#include "bbsdata/multitasker.h"

#include <gtest/gtest.h>

#include "bbsdata/shared_file.h"
#include "bbsdata/shared_file_test_support.h"

namespace owlgate {
namespace {

using testing::ScopedFakeClock;

class WaitTest : public ::testing::Test {
 protected:
  ~WaitTest() override { SetTimingMethod(kTimingBiosTimeOfDay); }
};

TEST_F(WaitTest, StartUpResetsTheTimingMethod) {
  SetTimingMethod(2);
  InitSharedFileLayer();
  EXPECT_EQ(TimingMethod(), kTimingBiosTimeOfDay);
}

TEST_F(WaitTest, DosClockMethodWaitsFortyNineHundredthsAfterTheFirstChange) {
  ScopedFakeClock clock(1000);  // a hundredth takes ten yields
  clock->set_now_us(3000);      // mid-hundredth: the edge comes at 10000
  SetTimingMethod(kTimingDosClock);
  Wait(9);
  EXPECT_EQ(clock->now_us() - 10000, 490000);
}

TEST_F(WaitTest, TickMethodsWaitAtLeastTheTicksAfterAnEdgeAndYieldMeanwhile) {
  for (int method : {kTimingBiosTimeOfDay, kTimingBiosTicks}) {
    ScopedFakeClock clock(5000);
    SetTimingMethod(method);
    const uint32_t before = clock->Ticks();
    Wait(9);
    const uint32_t waited = clock->Ticks() - before;
    EXPECT_GE(waited, 9u) << method;
    EXPECT_LE(waited, 11u) << method;  // at most one tick to the edge, one of overshoot
    EXPECT_GT(clock->yields, 9 * 10) << method;
  }
}

TEST_F(WaitTest, TickCounterWrapStillEndsTheWait) {
  ScopedFakeClock clock(5000);
  // Just below 2^32 ticks: the counter wraps during the wait.
  clock->set_now_us(static_cast<int64_t>((4294967296.0 - 3) / platform::kTicksPerSecond * 1e6));
  SetTimingMethod(kTimingBiosTicks);
  Wait(9);
  EXPECT_LT(clock->Ticks(), 20u);
}

TEST_F(WaitTest, UnknownMethodReturnsAtOnce) {
  ScopedFakeClock clock;
  SetTimingMethod(7);
  Wait(9);
  EXPECT_EQ(clock->yields, 0);
}

}  // namespace
}  // namespace owlgate
