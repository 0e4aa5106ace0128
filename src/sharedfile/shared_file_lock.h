// The shared-file layer's process-wide state: whether nodes lock at all,
// the region lock between nodes, and the one-line failure report.
#ifndef OWLGATE_SHAREDFILE_SHARED_FILE_LOCK_H_
#define OWLGATE_SHAREDFILE_SHARED_FILE_LOCK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace owlgate {

// Region locking is done only when multinode is on (more than one node);
// OpenBbsFiles sets it. Off at start.
void SetMultinode(bool on);
bool Multinode();

// DOS function 5Ch's two subfunctions (the values are DOS's own).
enum class RegionLock : int { kLock = 0, kUnlock = 1 };

// DOS function 5Ch: kLock locks, kUnlock unlocks [offset, offset+length) on
// `file`. No call at all (returns 0) when multinode is off. Up to
// LockAttempts() attempts 9 clock ticks apart; fatal (exit 2) on codes 1, 6
// and 36. Returns the last DOS error code (0 on success).
platform::DosStatus LockRegion(RegionLock function, platform::DosFile& file, uint32_t offset,
                               uint32_t length);

// How many attempts LockRegion makes: 46 (about 22 seconds), or as many
// as wait the seconds OWLGATE_LOCK_SECONDS gives (0 to 3600), read by
// InitSharedFileLayer. A network file system whose lock recovery takes
// longer than the default needs a longer wait.
int LockAttempts();
// The line after a LOCK error that says how long the node waited for the
// lock on `path` (the DOS error `code` of the last attempt) before giving
// up, and what sets the wait.
void ReportLockGivenUp(std::string_view path, platform::DosStatus code, uint32_t waited_ticks);
// The operator's line for a file whose handle the host gave up
// (platform::DosFile::lost()).
std::string LostHandleText(std::string_view path);

// Test seam: the single place that issues the host lock call. Replace it to
// count calls or inject results; nullptr restores the default.
using RegionLockCall = platform::DosStatus (*)(RegionLock function, platform::DosFile& file,
                                               uint32_t offset, uint32_t length);
RegionLockCall SetRegionLockCall(RegionLockCall call);

// Start-up of the shared-file layer: multinode off (until CONFIG.SL2 is
// read), the lock patience from OWLGATE_LOCK_SECONDS (a value out of range
// is named on standard error and the default used). Called once before any
// file is opened.
void InitSharedFileLayer();

// "<operation> Error <code> on file <path>" on standard error (an operator
// text: never sent to the caller). operation: READ, WRITE, LOCK, UNLOCK.
void ReportFileError(std::string_view operation, platform::DosStatus code, std::string_view path);

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_SHARED_FILE_LOCK_H_
