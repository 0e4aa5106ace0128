// The walk over a base's new messages shared by the scan and both packet
// writers.
#include "download/new_messages.h"

#include <vector>

#include "download/mail_store.h"

namespace owlgate {

void LookUpNewMessages(MailBase& base, int32_t lastread, int32_t last, int32_t from,
                       const std::function<bool(const MailHeader&)>& visit) {
  MailHeader header;
  std::vector<int32_t> numbers;
  // Wide or narrow is decided on the whole range, also when resuming, so
  // that a resumed walk finds what an unbroken one would.
  if (base.NumbersInRange(lastread, last, numbers)) {
    for (int32_t n : numbers) {
      if (n <= from) continue;
      if (base.FindHeader(n, header) && !visit(header)) return;
    }
    return;
  }
  // 64-bit loop variable: a last number of INT32_MAX must not overflow.
  for (int64_t n = int64_t{from} + 1; n <= last; ++n) {
    if (base.FindHeader(static_cast<int32_t>(n), header) && !visit(header)) return;
  }
}

void ForEachNewMessage(MailBase& base, int32_t lastread, int32_t last,
                       const std::function<bool(const MailHeader&)>& visit,
                       const std::function<void()>& restart) {
  int32_t from = lastread;
  switch (base.WalkNew(lastread, last, static_cast<bool>(restart), visit, from)) {
    case WalkResult::kDone:
      return;
    case WalkResult::kRestart:
      restart();
      from = lastread;
      break;
    case WalkResult::kResume:
      break;
    case WalkResult::kNotWalked:
      from = lastread;
      break;
  }
  LookUpNewMessages(base, lastread, last, from, visit);
}

}  // namespace owlgate
