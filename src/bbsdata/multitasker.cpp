// Wait on the platform clock.
#include "bbsdata/multitasker.h"

#include <cstdint>

#include "platform/clock.h"

namespace owlgate {

void Wait(int ticks) {
  if (ticks <= 0) return;
  platform::GetClock().SleepTicks(static_cast<uint32_t>(ticks));
}

}  // namespace owlgate
