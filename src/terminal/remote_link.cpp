#include "terminal/remote_link.h"

#include <array>
#include <chrono>

#include "common/door_context.h"
#include "platform/exit.h"
#include "platform/line.h"
#include "platform/process.h"

namespace owlgate {
namespace {

using SteadyClock = std::chrono::steady_clock;

// While output flows, the line is probed for a hang-up at most this often.
// A probe writes out what the line has collected, so probing before every
// Print would cost one write system call per Print; in between, a hang-up
// already seen or a failed write still counts at once, and every wait for a
// key probes.
constexpr auto kProbeInterval = std::chrono::milliseconds(50);

struct LinkState {
  bool Present = false;
  bool HookInstalled = false;
  uint16_t OpenPort = 0;
  // Bytes were handed to the line since it last wrote out its output.
  bool OutputCollected = false;
  SteadyClock::time_point LastProbe{};
  std::array<uint8_t, kSessionBlockSize> SessionBlock{};
};

LinkState& State() { return DoorContext::Current().Get<LinkState>(); }

platform::CallerLine& Line() { return platform::GetCallerLine(); }

// The hook closes the link however the program ends; it is installed after
// the data layers' hooks, so it runs before them and the caller's line is
// released first.
void InstallExitHook() {
  LinkState& s = State();
  if (s.HookInstalled) return;
  s.HookInstalled = true;
  platform::AddExitHook([] {
    CloseLink();
    // Output of a session whose port was never opened still reaches the
    // caller before the process goes.
    if (Line().is_open()) Line().Flush();
  });
}

void StartUp() {
  LinkState& s = State();
  s.Present = Line().is_open();
  s.OpenPort = 0;
  s.OutputCollected = false;
  s.SessionBlock.fill(0);
  InstallExitHook();
}

}  // namespace

bool InitRemoteLink() {
  std::string line_value;
  if (!Line().is_open() && platform::GetEnv("OWLGATE_LINE", line_value) && !line_value.empty()) {
    // Open reports a bad value itself, in one line.
    if (!Line().Open(line_value)) platform::Terminate(kBadLineExitCode);
  }
  StartUp();
  return State().Present;
}

void InitRemoteLinkOnFd(int fd) {
  if (Line().is_open()) Line().Close();
  Line().Adopt(fd);
  StartUp();
}

bool LinkPresent() { return State().Present; }
uint16_t LinkOpenPort() { return State().OpenPort; }

int8_t OpenRateCode(uint8_t fixed_port_rate, uint8_t connect_rate_index) {
  const int8_t fixed = static_cast<int8_t>(fixed_port_rate);
  return fixed > 7 ? fixed : static_cast<int8_t>(connect_rate_index);
}

// The line was opened by the presence test; the port, rate and the two
// pass-through values only matter to a resident service driving a COM port,
// which the launcher does here before it hands the line over.
void OpenLink(uint16_t port, int8_t /*rate_code*/, uint16_t /*value*/, int8_t /*byte_value*/) {
  State().OpenPort = State().Present ? port : 0;
}

void CloseLink() {
  LinkState& s = State();
  if (s.OpenPort == 0) return;
  s.OpenPort = 0;
  if (Line().is_open()) {
    Line().Flush();
    Line().Close();
  }
}

bool CarrierPresent() {
  LinkState& s = State();
  if (!s.Present) return true;
  if (!Line().is_open() || Line().hung_up()) return false;
  const SteadyClock::time_point now = SteadyClock::now();
  if (s.OutputCollected && now - s.LastProbe < kProbeInterval) return true;
  s.OutputCollected = false;
  s.LastProbe = now;
  return Line().CarrierPresent();
}

// Reading writes out the collected output first (the line's rule), so the
// caller always sees a prompt before the door waits for the answer.
bool CharReady() {
  LinkState& s = State();
  if (!s.Present || !Line().is_open()) return false;
  s.OutputCollected = false;
  return Line().CharReady();
}

uint8_t ReadChar() {
  State().OutputCollected = false;
  return Line().is_open() ? Line().ReadChar() : 0;
}

void WriteChar(uint8_t ch) {
  if (!Line().is_open()) return;
  Line().WriteChar(ch);
  State().OutputCollected = true;
}

void PrepareLogoff() {
  State().OutputCollected = false;
  if (State().Present && Line().is_open()) Line().Flush();
}

void Logoff() {
  LinkState& s = State();
  if (!s.Present) return;
  s.SessionBlock[kSessionBlockLogoffFlag] = 0;
  if (Line().is_open()) Line().Hangup();
}

uint8_t* GetSessionBlock() { return State().Present ? State().SessionBlock.data() : nullptr; }

int LinkFd() { return Line().fd(); }
uint64_t LinkWriteCalls() { return Line().write_calls(); }

}  // namespace owlgate
