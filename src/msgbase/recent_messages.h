// The newest messages of an open base, newest first.
#ifndef OWLGATE_MSGBASE_RECENT_MESSAGES_H_
#define OWLGATE_MSGBASE_RECENT_MESSAGES_H_

#include <cstdint>
#include <functional>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"

namespace owlgate {

// Calls `visit` with the header of the base's last message, then of each
// message before it on the base chain, until `limit` messages were visited,
// the chain ends, or `visit` returns false. Reads headers only (a number
// lookup each: one hash-table entry and the headers of its chain up to the
// one found); a link to a message that is not found ends the walk, and no
// message is visited twice. REQUIRES the .HDR file open; the BaseHeader
// copy in `base` is the one walked from (the caller reads it afresh under
// the .HDR lock when the answer must hold for a save).
void WalkRecentMessages(MessageBase& base, int limit,
                        const std::function<bool(const MessageHeader&)>& visit);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_RECENT_MESSAGES_H_
