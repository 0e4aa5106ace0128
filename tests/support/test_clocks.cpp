#include "support/test_clocks.h"

namespace owlgate::testing {

void FrozenClock::SleepTicks(uint32_t ticks) { ticks_ += ticks; }

void FrozenClock::Yield() { ++ticks_; }

}  // namespace owlgate::testing
