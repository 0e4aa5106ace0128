// How long a caller may hold the node: a bound on the wait for a key (an
// idle caller is warned, then logged off) and the caller's time left for
// the whole session. Both end the session the way a lost carrier does
// ("Carrier Lost!" for the operator, exit code 0), after a line that tells
// the caller why. Measured in BIOS ticks of the door's clock (replaceable
// in tests), so a wrapped tick counter still measures right.
#ifndef OWLGATE_TERMINAL_SESSION_LIMITS_H_
#define OWLGATE_TERMINAL_SESSION_LIMITS_H_

#include <cstdint>
#include <string>

namespace owlgate {

// The idle bound when OWLGATE_IDLE_SECONDS does not set one.
inline constexpr uint32_t kDefaultIdleSeconds = 300;
// The caller is warned this long before either bound ends the call (half
// the bound when it is shorter than twice this).
inline constexpr uint32_t kLimitWarningSeconds = 60;

enum class SessionEnd { kCarrierLost, kIdle, kTimeUp };

// Start-up, once the caller's minutes left are known: the session's clock
// starts now. `idle_seconds` 0 turns the idle bound off. Until this is
// called no limit applies.
void StartSessionLimits(uint16_t minutes_left, uint32_t idle_seconds);
// OWLGATE_IDLE_SECONDS (1 to 86400) or kDefaultIdleSeconds; a malformed
// value gets one operator line and the default.
uint32_t IdleSecondsFromEnvironment();
// Stops applying the limits (tests).
void StopSessionLimits();

// For work that runs without a key wait (an outside program): the seconds
// of the caller's time left (negative once it ran out; a very large value
// while no limit applies), and the idle bound in seconds (0: none).
double SessionSecondsLeft();
uint32_t SessionIdleSeconds();

// Why the session is ending (read by the carrier-lost handler).
SessionEnd SessionEndReason();
// A line for the log naming why the session ended.
std::string SessionEndText();

namespace internal {
// Called by GetKey on every pass: `wait_start` is the tick at which this
// wait for a key began. Prints the warnings (once each); returns the reason
// the session must end now, or kCarrierLost for "go on waiting".
SessionEnd CheckSessionLimits(uint32_t wait_start, bool& idle_warned);
void SetSessionEndReason(SessionEnd reason);
}  // namespace internal

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_SESSION_LIMITS_H_
