// Region locking between nodes and the shared-file layer's process state.
#include "sharedfile/shared_file_lock.h"

#include <cmath>
#include <string>

#include "common/door_context.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/process.h"
#include "sharedfile/shared_file.h"

namespace owlgate {
namespace {

// 46 attempts 9 ticks apart: about 22 seconds before a lock is given up,
// unless the sysop sets another wait.
constexpr int kLockAttempts = 46;
constexpr uint32_t kLockWaitTicks = 9;
constexpr int kMaxLockSeconds = 3600;
constexpr const char* kLockSecondsVariable = "OWLGATE_LOCK_SECONDS";

// One try at the host with no waiting; the repeats belong to LockRegion.
platform::DosStatus HostRegionLock(RegionLock function, platform::DosFile& file, uint32_t offset,
                                   uint32_t length) {
  return function == RegionLock::kLock ? file.Lock(offset, length) : file.Unlock(offset, length);
}

// The initial values already give a working layer: no locking, the host's own call and the default
// patience.
struct LockLayer {
  bool Multinode = false;
  RegionLockCall LockCall = &HostRegionLock;
  int Attempts = kLockAttempts;
};

// The state hangs on the current DoorContext, so a setting applies to the context that is current
// when it is made.
LockLayer& Layer() { return DoorContext::Current().Get<LockLayer>(); }

// Rounded to the nearest second and used in messages only; no wait is computed from it.
int SecondsOf(uint32_t ticks) {
  return static_cast<int>(std::lround(static_cast<double>(ticks) / platform::kTicksPerSecond));
}

// The attempts that wait `seconds` in all: one, then one after each wait.
int AttemptsFor(int seconds) {
  // The waits lie between attempts, so there is one fewer than the attempts: 0 seconds gives no
  // wait and a single attempt.
  const double waits = std::ceil(seconds * platform::kTicksPerSecond / kLockWaitTicks);
  return 1 + static_cast<int>(waits);
}

// OWLGATE_LOCK_SECONDS: how long a node waits for another node's lock, 0
// to 3600 seconds; unset, the BBS's own 46 attempts.
int ConfiguredAttempts() {
  std::string value;
  if (!platform::GetEnv(kLockSecondsVariable, value) || value.empty()) return kLockAttempts;
  int seconds = 0;
  // Four digits are enough for the limit and keep the sum below at 9999 or less, so it cannot
  // overflow. A longer value such as 00060 is refused even though its number is in range.
  bool whole = value.size() <= 4;
  for (const char c : value) {
    // One character that is not a digit, a sign or a space included, spoils the whole value; later
    // digits are no longer added.
    if (c < '0' || c > '9') whole = false;
    if (whole) seconds = seconds * 10 + (c - '0');
  }
  // The range needs its own test: 3601 passes the digit check and is refused here.
  if (whole && seconds <= kMaxLockSeconds) return AttemptsFor(seconds);
  platform::OperatorMessage(std::string("owlgate: ") + kLockSecondsVariable + " must be 0 to " +
                            std::to_string(kMaxLockSeconds) + " seconds; using " +
                            std::to_string(kLockAttempts) + " attempts (about " +
                            std::to_string(SecondsOf((kLockAttempts - 1) * kLockWaitTicks)) +
                            " seconds)");
  return kLockAttempts;
}

// Codes after which retrying cannot help: no locking at all, a bad handle,
// the lock table full. The door stops rather than run unsynchronised.
void CheckFatalLockError(int e, const platform::DosFile& file) {
  const char* message = nullptr;
  switch (e) {
    case platform::kDosInvalidFunction:
      message = "Share not detected.  Load SHARE.EXE or equivalent.";
      break;
    case platform::kDosInvalidHandle:
      message = "Invalid file handle";
      break;
    case platform::kDosSharingBufferExceeded:
      message = "SHARE buffer overflow";
      break;
    default:
      // Any other code returns to LockRegion, which may try again.
      return;
  }
  platform::OperatorMessage("");
  platform::OperatorMessage(message);
  if (file.lost()) platform::OperatorMessage(LostHandleText(file.dos_name()));
  platform::Terminate(2);
}

}  // namespace

// Only prints. Whether to go on is the caller's choice: Transfer stops the program after it, while
// UnlockHeader carries on.
void ReportFileError(std::string_view operation, platform::DosStatus code, std::string_view path) {
  std::string line(operation);
  line += " Error ";
  line += std::to_string(code);
  line += " on file ";
  line += path;
  platform::OperatorMessage(line);
}

// Change this only while no region is held: with it off, an unlock returns success without
// reaching the host, and a lock taken earlier would stay.
void SetMultinode(bool on) { Layer().Multinode = on; }
bool Multinode() { return Layer().Multinode; }

// Returns the call that was in place, so that the caller can put it back afterwards.
RegionLockCall SetRegionLockCall(RegionLockCall call) {
  RegionLockCall old = Layer().LockCall;
  Layer().LockCall = call != nullptr ? call : &HostRegionLock;
  return old;
}

std::string LostHandleText(std::string_view path) {
  return std::string(path) +
         ": the file system gave up this node's handle (a stale handle, or its lock lost to "
         "another node in a network partition); the operation stops here and nothing more is "
         "written through it";
}

int LockAttempts() { return Layer().Attempts; }

void ReportLockGivenUp(std::string_view path, platform::DosStatus code, uint32_t waited_ticks) {
  const std::string seconds = std::to_string(SecondsOf(waited_ticks));
  const std::string attempts = std::to_string(Layer().Attempts);
  // Only a lock violation is put down to another node and names the variable that sets the wait;
  // other codes get the neutral wording.
  platform::OperatorMessage(code == platform::kDosLockViolation
                                ? "Waited " + seconds + " seconds (" + attempts +
                                      " attempts) for another node's lock on " + std::string(path) +
                                      " and gave up; " + kLockSecondsVariable +
                                      " sets how long a node waits"
                                : "Tried the lock on " + std::string(path) + " " + attempts +
                                      " times in " + seconds + " seconds and gave up");
}

platform::DosStatus LockRegion(RegionLock function, platform::DosFile& file, uint32_t offset,
                               uint32_t length) {
  if (!Layer().Multinode) return 0;
  // Never below 1, so the loop runs at least once and the code returned at the end comes from a
  // real attempt.
  const int attempts = Layer().Attempts;
  int e = 0;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    e = Layer().LockCall(function, file, offset, length);
    if (e == 0) return 0;
    CheckFatalLockError(e, file);
    // No sleep after the last attempt, since nothing follows it: 46 attempts make 45 waits, 405
    // ticks in all.
    if (attempt < attempts) platform::GetClock().SleepTicks(kLockWaitTicks);
  }
  return e;
}

// LockCall is left alone, so a replacement installed earlier stays in force.
void InitSharedFileLayer() {
  Layer().Multinode = false;
  Layer().Attempts = ConfiguredAttempts();
}

}  // namespace owlgate
