// Region locking between nodes and the shared-file layer's process state.
#include "sharedfile/shared_file_lock.h"

#include <string>

#include "common/door_context.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "sharedfile/shared_file.h"

namespace owlgate {
namespace {

// 46 attempts 9 ticks apart: about 23 seconds before a lock is given up.
constexpr int kLockAttempts = 46;
constexpr uint32_t kLockWaitTicks = 9;

int HostRegionLock(RegionLock function, platform::DosFile& file, uint32_t offset,
                   uint32_t length) {
  return function == RegionLock::kLock ? file.Lock(offset, length) : file.Unlock(offset, length);
}

struct LockLayer {
  bool Multinode = false;
  RegionLockCall LockCall = &HostRegionLock;
};

LockLayer& Layer() { return DoorContext::Current().Get<LockLayer>(); }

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

void SetMultinode(bool on) { Layer().Multinode = on; }
bool Multinode() { return Layer().Multinode; }

RegionLockCall SetRegionLockCall(RegionLockCall call) {
  RegionLockCall old = Layer().LockCall;
  Layer().LockCall = call != nullptr ? call : &HostRegionLock;
  return old;
}

int LockRegion(RegionLock function, platform::DosFile& file, uint32_t offset, uint32_t length) {
  if (!Layer().Multinode) return 0;
  int e = 0;
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    e = Layer().LockCall(function, file, offset, length);
    if (e == 0) return 0;
    CheckFatalLockError(e);
    if (attempt < kLockAttempts) platform::GetClock().SleepTicks(kLockWaitTicks);
  }
  return e;
}

void InitSharedFileLayer() { Layer().Multinode = false; }

}  // namespace owlgate
