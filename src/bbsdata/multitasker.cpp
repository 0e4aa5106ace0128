// Yield and Wait on the platform clock. The host has no DOS multitasker, so
// Yield goes to the clock's own yield.
#include "bbsdata/multitasker.h"

#include "common/door_context.h"
#include "platform/clock.h"

namespace owlgate {
namespace {

struct WaitLayer {
  int timing_method = kTimingBiosTimeOfDay;
};

WaitLayer& Layer() { return DoorContext::Current().Get<WaitLayer>(); }

// Each method starts counting on a clock edge, then yields between readings
// until the time has run out, so a wait is never shorter than asked and
// never spins without giving the processor away.
void WaitTimeOfDay(platform::Clock& clock, int ticks) {
  uint16_t last = static_cast<uint16_t>(clock.Ticks());
  uint16_t now = last;
  while (now == last) {
    Yield();
    now = static_cast<uint16_t>(clock.Ticks());
  }
  last = now;
  int32_t remaining = ticks;
  do {
    Yield();
    now = static_cast<uint16_t>(clock.Ticks());
    remaining -= static_cast<uint16_t>(now - last);  // low words, modulo 65536
    last = now;
  } while (remaining > 0);
}

void WaitDosClock(platform::Clock& clock, int ticks) {
  int32_t remaining = ticks * 5 + ticks / 2;  // hundredths of a second
  int last = clock.Now().hundredths;
  int now = last;
  while (now == last) {
    Yield();
    now = clock.Now().hundredths;
  }
  last = now;
  do {
    Yield();
    now = clock.Now().hundredths;
    remaining -= now >= last ? now - last : (100 - last) + now;
    last = now;
  } while (remaining > 0);
}

void WaitBiosTicks(platform::Clock& clock, int ticks) {
  uint32_t start = clock.Ticks();
  uint32_t now = start;
  while (now == start) {
    Yield();
    now = clock.Ticks();
  }
  start = now;
  // Compared as a difference so a counter that wraps still ends the wait.
  const uint32_t wanted = ticks > 0 ? static_cast<uint32_t>(ticks) : 0;
  do {
    Yield();
    now = clock.Ticks();
  } while (now - start < wanted);
}

}  // namespace

int TimingMethod() { return Layer().timing_method; }
void SetTimingMethod(int method) { Layer().timing_method = method; }

void Yield() { platform::GetClock().Yield(); }

void Wait(int ticks) {
  platform::Clock& clock = platform::GetClock();
  switch (Layer().timing_method) {
    case kTimingBiosTimeOfDay:
      WaitTimeOfDay(clock, ticks);
      break;
    case kTimingDosClock:
      WaitDosClock(clock, ticks);
      break;
    case kTimingBiosTicks:
      WaitBiosTicks(clock, ticks);
      break;
    default:
      break;
  }
}

}  // namespace owlgate
