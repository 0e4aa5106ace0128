/*
 * Holds one Limits record per door context and measures it against the clock in ticks.
 * StartSessionLimits fills the record, and CheckSessionLimits then compares it with the time since
 * the session and the current wait began. CheckSessionLimits hands its verdict back without
 * storing it: the reason that SessionEndReason and SessionEndText read is set separately, through
 * SetSessionEndReason.
 */
#include "terminal/session_limits.h"

#include <cstdlib>
#include <string>

#include "common/door_context.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

struct Limits {
  bool Active = false;
  uint32_t Start = 0;          // tick at StartSessionLimits
  uint32_t IdleTicks = 0;      // 0: no idle bound
  uint32_t IdleWarnTicks = 0;  // warn this many ticks into a wait
  uint32_t IdleSeconds = 0;
  uint64_t LeftTicks = 0;  // the caller's time left
  uint64_t LeftWarnTicks = 0;
  bool LeftWarned = false;
  SessionEnd Reason = SessionEnd::kCarrierLost;
};

Limits& State() { return DoorContext::Current().Get<Limits>(); }

// Adding 0.5 before the cast rounds to the nearest tick. The longest session, 65535 minutes, is
// about 71.6 million ticks at the BIOS rate of about 18.2 a second, so it fits 32 bits.
uint32_t SecondsToTicks(uint64_t seconds) {
  return static_cast<uint32_t>(static_cast<double>(seconds) * platform::kTicksPerSecond + 0.5);
}

// Warn this long before a bound of `seconds`.
uint64_t WarningLead(uint64_t seconds) {
  // Never more than `seconds`, so callers can subtract it unsigned: 300 gives 60 (warn at 240), 90
  // gives 45, 0 gives 0.
  return seconds >= 2 * kLimitWarningSeconds ? kLimitWarningSeconds : seconds / 2;
}

void Warn(const std::string& text) {
  PrintLine("");
  PrintLine(text);
}

}  // namespace

void StartSessionLimits(uint16_t minutes_left, uint32_t idle_seconds) {
  Limits& l = State();
  // Clears LeftWarned and Reason too, so a second start can warn again.
  l = Limits();
  l.Active = true;
  l.Start = platform::GetClock().Ticks();
  l.IdleSeconds = idle_seconds;
  l.IdleTicks = SecondsToTicks(idle_seconds);
  l.IdleWarnTicks = SecondsToTicks(idle_seconds - WarningLead(idle_seconds));
  const uint64_t left_seconds = uint64_t{minutes_left} * 60;
  l.LeftTicks = SecondsToTicks(left_seconds);
  l.LeftWarnTicks = SecondsToTicks(left_seconds - WarningLead(left_seconds));
}

uint32_t IdleSecondsFromEnvironment() {
  std::string value;
  if (!platform::GetEnv("OWLGATE_IDLE_SECONDS", value) || value.empty()) return kDefaultIdleSeconds;
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // "300s" stops at the 's' and is refused; a number too large for long comes back as LONG_MAX and
  // fails the range test. 0 is refused as well.
  if (*end != '\0' || n < 1 || n > 86400) {
    platform::OperatorMessage("owlgate: OWLGATE_IDLE_SECONDS must be 1 to 86400; using " +
                              std::to_string(kDefaultIdleSeconds));
    return kDefaultIdleSeconds;
  }
  return static_cast<uint32_t>(n);
}

void StopSessionLimits() { State().Active = false; }

double SessionSecondsLeft() {
  const Limits& l = State();
  if (!l.Active) return 1e12;
  // Unsigned subtraction survives a wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
  const uint32_t in_session = platform::GetClock().Ticks() - l.Start;
  // The cast to double comes before the subtraction, or overrun time would wrap to a huge positive
  // number.
  return (static_cast<double>(l.LeftTicks) - in_session) / platform::kTicksPerSecond;
}

uint32_t SessionIdleSeconds() {
  const Limits& l = State();
  return l.Active ? l.IdleSeconds : 0;
}

SessionEnd SessionEndReason() { return State().Reason; }

std::string SessionEndText() {
  switch (State().Reason) {
    case SessionEnd::kIdle:
      return "No key for " + std::to_string(State().IdleSeconds) +
             " seconds: the caller was logged off.";
    case SessionEnd::kTimeUp:
      return "The caller's time ran out: the caller was logged off.";
    case SessionEnd::kCarrierLost:
      break;
  }
  return "Carrier lost.";
}

namespace internal {

void SetSessionEndReason(SessionEnd reason) { State().Reason = reason; }

SessionEnd CheckSessionLimits(uint32_t wait_start, bool& idle_warned) {
  Limits& l = State();
  // Without this exit the default LeftTicks of 0 would read as time used up.
  if (!l.Active) return SessionEnd::kCarrierLost;
  const uint32_t now = platform::GetClock().Ticks();
  const uint32_t in_session = now - l.Start;
  const uint32_t waiting = now - wait_start;
  // Both endings are tested before the warnings, so a session that ends now prints just its
  // goodbye. Time up wins when both bounds have passed.
  if (in_session >= l.LeftTicks) {
    Warn("Your time is up. Goodbye!");
    return SessionEnd::kTimeUp;
  }
  if (l.IdleTicks > 0 && waiting >= l.IdleTicks) {
    Warn("No key for " + std::to_string(l.IdleSeconds) + " seconds. Goodbye!");
    return SessionEnd::kIdle;
  }
  // LeftWarned lasts for the session, while idle_warned belongs to the caller's current wait.
  if (!l.LeftWarned && in_session >= l.LeftWarnTicks) {
    l.LeftWarned = true;
    Warn("Your time is almost up: less than a minute left.");
  }
  if (l.IdleTicks > 0 && !idle_warned && waiting >= l.IdleWarnTicks) {
    idle_warned = true;
    // The idle test above has returned unless `waiting` is below IdleTicks, so this cannot wrap. A
    // late pass gives the seconds really left.
    const uint32_t left =
        static_cast<uint32_t>((l.IdleTicks - waiting) / platform::kTicksPerSecond + 0.5);
    Warn("Are you still there? Press a key within " + std::to_string(left) +
         (left == 1 ? " second" : " seconds") + ", or you will be logged off.");
  }
  return SessionEnd::kCarrierLost;
}

}  // namespace internal

}  // namespace owlgate
