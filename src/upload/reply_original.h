// What a reply names besides its text: the message it answers and the
// people it is from and to, in the case the BBS stores names.
#ifndef OWLGATE_UPLOAD_REPLY_ORIGINAL_H_
#define OWLGATE_UPLOAD_REPLY_ORIGINAL_H_

#include <cstdint>

#include "bbsdata/message_header.h"

namespace owlgate {

// Before a reply is saved into the open base (all three files open).
// `original` is the number of the message the reply answers in this
// subboard (0 = none).
// - When the base holds message `original`, ReplyTo becomes its DateKey and
//   SaveMessage links the reply into its thread; otherwise ReplyTo stays 0.
// - From becomes the caller's name as USER.SL2 holds it (an import posts a
//   reply only when its From is that name, letter case aside).
// - To, when it is in upper case as both reply formats deliver it, becomes
//   the original's From when it equals it letter case aside, else the name
//   of a user of USER.SL2 that it equals letter case aside, else it stays
//   as sent (ALL, a name from another network). A To with a lower-case
//   letter was written in the reader's own case (a QWK To: line) and stays
//   as written.
void AddressReply(MessageHeader& header, int32_t original);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_ORIGINAL_H_
