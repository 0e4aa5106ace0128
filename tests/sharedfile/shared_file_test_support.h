// Test doubles for the shared-file layer: a region-lock seam that counts
// calls, and multinode for a scope. Waits run on support/test_clocks.h's
// ScopedFakeClock.
#ifndef OWLGATE_TESTS_BBSDATA_SHARED_FILE_TEST_SUPPORT_H_
#define OWLGATE_TESTS_BBSDATA_SHARED_FILE_TEST_SUPPORT_H_

#include <cstdint>

#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "support/test_clocks.h"

namespace owlgate::testing {

// Counts region lock and unlock calls made through LockRegion, then issues
// them on the host (or returns `forced_result` when it is not 0).
struct LockCounter {
  static inline int locks = 0;
  static inline int unlocks = 0;
  static inline int forced_result = 0;
  static platform::DosStatus Call(RegionLock function, platform::DosFile& file, uint32_t offset,
                                  uint32_t length) {
    (function == RegionLock::kLock ? locks : unlocks)++;
    if (forced_result != 0) return forced_result;
    return function == RegionLock::kLock ? file.Lock(offset, length) : file.Unlock(offset, length);
  }
};

class ScopedLockCounter {
 public:
  ScopedLockCounter() {
    LockCounter::locks = LockCounter::unlocks = LockCounter::forced_result = 0;
    old_ = SetRegionLockCall(&LockCounter::Call);
  }
  ~ScopedLockCounter() { SetRegionLockCall(old_); }

 private:
  RegionLockCall old_;
};

// Multinode on for the scope, off afterwards.
class ScopedMultinode {
 public:
  explicit ScopedMultinode(bool on = true) { SetMultinode(on); }
  ~ScopedMultinode() { SetMultinode(false); }
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_BBSDATA_SHARED_FILE_TEST_SUPPORT_H_
