// Giving the processor away while the door waits.
//
// The host has no DOS multitasker to detect: Yield hands the time slice
// back through the platform clock (sched_yield plus about a millisecond).
// Wait counts ticks (1/18.2 s) on the clock chosen by TimingMethod, starting
// on a clock edge, yielding between readings so it never spins.
#ifndef OWLGATE_BBSDATA_MULTITASKER_H_
#define OWLGATE_BBSDATA_MULTITASKER_H_

#include <cstdint>

namespace owlgate {

// Timing methods for Wait:
//   0 BIOS time-of-day service (low 16 bits of the tick count),
//   1 DOS clock (hundredths of a second; n ticks = n*5 + n/2 hundredths),
//   2 BIOS tick counter (32-bit).
// Any other value makes Wait return at once.
enum TimingMethodValue : int {
  kTimingBiosTimeOfDay = 0,
  kTimingDosClock = 1,
  kTimingBiosTicks = 2,
};

int TimingMethod();
void SetTimingMethod(int method);  // from CONFIG.SL2 offset 816

void Yield();
void Wait(int ticks);

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_MULTITASKER_H_
