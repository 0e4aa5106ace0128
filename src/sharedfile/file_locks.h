// Scoped header locks: a hold is released when its guard leaves scope, on
// every return path.
#ifndef OWLGATE_SHAREDFILE_FILE_LOCKS_H_
#define OWLGATE_SHAREDFILE_FILE_LOCKS_H_

#include "sharedfile/shared_file.h"

namespace owlgate {

// One hold of a file's header lock (LockHeader / UnlockHeader, so holds
// nest). A lock that is refused is reported by LockHeader and not held.
class HeaderLock {
 public:
  explicit HeaderLock(SharedFile& f) : HeaderLock(f, true) {}
  // Takes the lock only when `take` (a guard that may hold nothing).
  HeaderLock(SharedFile& f, bool take) : file_(f), held_(take && LockHeader(f)) {}
  ~HeaderLock() { Release(); }
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;

  bool held() const { return held_; }
  // Gives the hold back before the end of the scope.
  void Release() {
    if (held_) UnlockHeader(file_);
    held_ = false;
  }

 private:
  SharedFile& file_;
  bool held_;
};

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_FILE_LOCKS_H_
