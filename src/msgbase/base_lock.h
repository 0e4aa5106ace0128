// A message base's header locks, taken together in their order.
#ifndef OWLGATE_MSGBASE_BASE_LOCK_H_
#define OWLGATE_MSGBASE_BASE_LOCK_H_

#include "msgbase/message_base.h"
#include "sharedfile/file_locks.h"

namespace owlgate {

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

#endif  // OWLGATE_MSGBASE_BASE_LOCK_H_
