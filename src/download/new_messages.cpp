// The walk over a base's new messages shared by the scan and both packet
// writers.
#include <vector>

#include "download/mail_store.h"

namespace owlgate {

void ForEachNewMessage(MailBase& base, int32_t lastread, int32_t last,
                       const std::function<bool(const MailHeader&)>& visit) {
  MailHeader header;
  std::vector<int32_t> numbers;
  if (base.NumbersInRange(lastread, last, numbers)) {
    for (int32_t n : numbers) {
      if (base.FindHeader(n, header) && !visit(header)) return;
    }
    return;
  }
  // 64-bit loop variable: a last number of INT32_MAX must not overflow.
  for (int64_t n = int64_t{lastread} + 1; n <= last; ++n) {
    if (base.FindHeader(static_cast<int32_t>(n), header) && !visit(header)) return;
  }
}

}  // namespace owlgate
