/*
 * Checks on a fake clock that Wait(9) is one sleep without yields, and that zero or negative
 * counts neither sleep nor advance it.
 */
#include "bbsdata/multitasker.h"

#include <gtest/gtest.h>

#include "support/test_clocks.h"

namespace owlgate {
namespace {

using testing::ScopedFakeClock;

TEST(WaitTest, SleepsItsTicksInOneGoAndNothingForNone) {
  ScopedFakeClock clock;
  Wait(9);
  EXPECT_EQ(clock->sleeps(), 1);
  EXPECT_EQ(clock->yields(), 0);
  EXPECT_EQ(clock->Ticks(), 9u);
  Wait(0);
  Wait(-3);
  EXPECT_EQ(clock->sleeps(), 1);
  EXPECT_EQ(clock->Ticks(), 9u);
}

}  // namespace
}  // namespace owlgate
