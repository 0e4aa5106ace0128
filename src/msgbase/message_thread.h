// Entering a new message into the reply thread of the message it answers.
//
// The thread fields and the invariants they keep are described in
// docs/threads.md. A reply goes into thread order right after the last
// message of its original's reply subtree; the original's reply count grows
// by one, and the original and every ancestor whose subtree ended at that
// same message now end at the reply.
#ifndef OWLGATE_MSGBASE_MESSAGE_THREAD_H_
#define OWLGATE_MSGBASE_MESSAGE_THREAD_H_

#include <cstdint>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"

namespace owlgate {

// Where a new message goes: read before it is written, applied after.
struct ThreadPlacement {
  bool Reply = false;        // false: the message is a thread of its own
  int32_t ParentRecord = 0;  // the original
  int32_t LastRecord = 0;    // end of the original's subtree (may be the original)
  int32_t NextRecord = 0;    // what followed it in thread order (0 = none)
};

// Sets the thread fields of `header`, stored at record `r` with its final
// DateKey, as a reply to the message whose DateKey is `reply_to` when that
// message is in `base` (and is not `header` itself), else as a
// thread of its own. Reads only. REQUIRES the .HDR lock held.
ThreadPlacement PlaceInThread(MessageBase& base, int32_t reply_to, MessageHeader& header,
                              int32_t r);

// Writes the links of the other messages that `placement` names, once
// `header` itself is written: the previous and next message in thread
// order, the original's reply count and the subtree ends. REQUIRES the .HDR
// lock held since PlaceInThread.
void LinkIntoThread(MessageBase& base, const ThreadPlacement& placement,
                    const MessageHeader& header);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_MESSAGE_THREAD_H_
