// Region locking between nodes and the shared-file layer's process state.
#include <string>

#include "bbsdata/multitasker.h"
#include "bbsdata/shared_file.h"
#include "bbsdata/shared_file_report.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"

namespace owlgate {
namespace {

// 46 attempts 9 ticks apart: about 23 seconds before a lock is given up.
constexpr int kLockAttempts = 46;
constexpr int kLockWaitTicks = 9;

// While this is false, LockRegion reports success without touching the file. OpenBbsFiles turns it
// on when CONFIG.SL2 gives more than one node.
bool g_multinode = false;
DosVersion g_dos_version;

// Function 0 locks and any other value unlocks; either way the result is an error code, 0 for
// success.
int HostRegionLock(int function, platform::DosFile& file, uint32_t offset, uint32_t length) {
  return function == 0 ? file.Lock(offset, length) : file.Unlock(offset, length);
}

// Never null: SetRegionLockCall puts HostRegionLock back when given nullptr, so LockRegion calls
// it unchecked.
RegionLockCall g_lock_call = &HostRegionLock;

// Codes after which retrying cannot help: no locking at all, a bad handle,
// the lock table full. The door stops rather than run unsynchronised.
void CheckFatalLockError(int e) {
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
    // Any other code may clear up by itself, so control returns to LockRegion for another attempt.
    default:
      return;
  }
  platform::OperatorMessage("");
  platform::OperatorMessage(message);
  platform::Terminate(2);
}

}  // namespace

void ReportFileError(std::string_view operation, int code, std::string_view path) {
  std::string line(operation);
  line += " Error ";
  line += std::to_string(code);
  line += " on file ";
  line += path;
  platform::OperatorMessage(line);
}

void SetMultinode(bool on) { g_multinode = on; }
bool Multinode() { return g_multinode; }

DosVersion GetDosVersion() { return g_dos_version; }
void SetDosVersion(DosVersion v) { g_dos_version = v; }

RegionLockCall SetRegionLockCall(RegionLockCall call) {
  RegionLockCall old = g_lock_call;
  g_lock_call = call != nullptr ? call : &HostRegionLock;
  return old;
}

// Unlocking goes through the same version check and retry loop as locking. The result is 0 or the
// error of the last attempt.
int LockRegion(int function, platform::DosFile& file, uint32_t offset, uint32_t length) {
  if (!g_multinode) return 0;
  // The minor version counts in hundredths: 3.20 is refused, while 3.30 and 4.0 pass.
  if (g_dos_version.major < 3 || (g_dos_version.major == 3 && g_dos_version.minor < 30)) {
    platform::OperatorMessage("DOS 3.3 or higher is required for running multinode systems.");
    platform::Terminate(2);
  }
  int e = 0;
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    e = g_lock_call(function, file, offset, length);
    if (e == 0) return 0;
    CheckFatalLockError(e);
    // No wait follows the last attempt, so 46 attempts make 45 waits, 405 ticks in all.
    if (attempt < kLockAttempts) Wait(kLockWaitTicks);
  }
  return e;
}

// Must run before OpenBbsFiles: run afterwards, it would switch locking off again. A call
// installed through SetRegionLockCall stays in place.
void InitSharedFileLayer() {
  DetectMultitasker();
  g_dos_version = DosVersion{};
  g_multinode = false;
}

}  // namespace owlgate
