// Appending a message to an open base (all three files open).
#ifndef OWLGATE_MSGBASE_MESSAGE_SAVE_H_
#define OWLGATE_MSGBASE_MESSAGE_SAVE_H_

#include <cstdint>

#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"

namespace owlgate {

// Saves `lines` as a new message with `header`, in which the caller has set
// From, To, Subject, the time bytes (Hour, Minute) and the date bytes (Year,
// Month, Day) on an otherwise zero header. Gives it the next free number and
// a unique DateKey, writes the text (compressed in place when the base says
// so), enters both hash chains, appends it to the base chain and to the
// recipient's chain of personal messages when To names a member, and
// updates the BaseHeader counters (base.Header is the updated copy).
// From and To are cut to 25 characters. A non-zero ReplyTo is the DateKey of
// the message this one answers: when that message is in the base, the new
// one is linked into its thread as its last reply (message_thread.h), else
// it is saved as a thread of its own.
//
// Locks: .HDR from first to last step, .MSG over the text, .MBR over the
// recipient chain (in that order). Returns the header's record number; 0
// when a lock could not be taken or `lines` is empty (nothing is saved).
//
// `taken_keys`, when given, is the run of taken DateKeys an earlier save
// into the same base left (message_base.h); many saves in one minute then
// cost one chain walk each for the key instead of one per key taken before.
int32_t SaveMessage(MessageBase& base, LineList& lines, MessageHeader& header,
                    TakenKeyRun* taken_keys = nullptr);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_MESSAGE_SAVE_H_
