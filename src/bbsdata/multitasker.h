// Giving the processor away while the door waits.
//
// The host has no DOS multitasker and one clock: Wait sleeps its ticks
// (1/18.2 s) in one go through the platform clock, whatever timing method
// CONFIG.SL2 names.
#ifndef OWLGATE_BBSDATA_MULTITASKER_H_
#define OWLGATE_BBSDATA_MULTITASKER_H_

namespace owlgate {

// Sleeps `ticks` ticks, never fewer; nothing for ticks <= 0. Every retry
// loop waits through here, so a waiting node gives its time away.
void Wait(int ticks);

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_MULTITASKER_H_
