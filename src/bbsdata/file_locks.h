// Scoped header locks: a hold is released when its guard leaves scope, on
// every return path.
#ifndef OWLGATE_BBSDATA_FILE_LOCKS_H_
#define OWLGATE_BBSDATA_FILE_LOCKS_H_

#include "bbsdata/message_base.h"
#include "bbsdata/shared_file.h"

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

// Which of a base's files a BaseLock takes.
enum class BaseLockFiles { kHeadersAndText, kAll };

// A base's header locks in their order: .HDR, then .MSG, then (kAll) .MBR;
// given back in the reverse order. Held only when every one was granted; a
// refusal gives back at once the ones already taken and takes no more.
class BaseLock {
 public:
  BaseLock(MessageBase& base, BaseLockFiles files)
      : hdr_(base.Hdr),
        msg_(base.Msg, hdr_.held()),
        mbr_(base.Mbr, msg_.held() && files == BaseLockFiles::kAll),
        held_(msg_.held() && (files != BaseLockFiles::kAll || mbr_.held())) {
    if (!held_) {
      mbr_.Release();
      msg_.Release();
      hdr_.Release();
    }
  }
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

  bool held() const { return held_; }

 private:
  // Declared in lock order: members are destroyed in the reverse one.
  HeaderLock hdr_;
  HeaderLock msg_;
  HeaderLock mbr_;
  bool held_;
};

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_FILE_LOCKS_H_
