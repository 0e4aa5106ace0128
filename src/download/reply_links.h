// Where a message stands in its thread, as message numbers of the same base:
// the message it replies to and its first reply. The header links these by
// DateKey (reply-to at 222, next in thread order at 210); readers want
// numbers, found here through the base's DateKey hash chain.
#ifndef OWLGATE_DOWNLOAD_REPLY_LINKS_H_
#define OWLGATE_DOWNLOAD_REPLY_LINKS_H_

#include <cstdint>

#include "download/mail_store.h"

namespace owlgate {

struct ReplyLinks {
  int32_t RepliedTo = 0;   // number of the message replied to; 0 = none found
  int32_t FirstReply = 0;  // number of the first reply; 0 = none
};

// The next message in thread order counts as the first reply only when it
// replies to this one (otherwise it is a sibling's or a later thread's).
ReplyLinks FindReplyLinks(MailBase& base, const MailHeader& header);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_REPLY_LINKS_H_
