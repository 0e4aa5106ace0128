#include "msgbase/recent_messages.h"

#include <cstdint>

#include "msgbase/message_base.h"
#include "msgbase/message_index.h"

namespace owlgate {

void WalkRecentMessages(MessageBase& base, int limit,
                        const std::function<bool(const MessageHeader&)>& visit) {
  int32_t number = base.Header.LastNumber;
  // The chain runs to lower numbers; a link that does not is damage and
  // ends the walk, so no message is visited twice.
  int32_t above = INT32_MAX;
  for (int visited = 0; visited < limit && number > 0 && number < above; ++visited) {
    MessageHeader h;
    if (FindMessageHeader(base, HeaderKey::kNumber, number, h) == 0) return;
    if (!visit(h)) return;
    above = number;
    number = h.PrevNumber;
  }
}

}  // namespace owlgate
