// What a reply names besides its text: the message it answers and the
// people it is from and to, in the case the BBS stores names.
#ifndef OWLGATE_UPLOAD_REPLY_ORIGINAL_H_
#define OWLGATE_UPLOAD_REPLY_ORIGINAL_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "bbsdata/user_file.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"

namespace owlgate {

// Before a reply is saved into `base` (all three files open).
// `original` is the number of the message the reply answers in this
// subboard (0 = none).
// - When the base holds message `original`, ReplyTo becomes its DateKey and
//   SaveMessage links the reply into its thread; otherwise ReplyTo stays 0.
// - From becomes `caller`'s name as USER.SL2 holds it (an import posts a
//   reply only when its From is that name, letter case aside).
// - To, when it is in upper case as both reply formats deliver it, becomes
//   the original's From when it equals it letter case aside, else the name
//   of a user of USER.SL2 that it equals letter case aside, else it stays
//   as sent (ALL, a name from another network). A To with a lower-case
//   letter was written in the reader's own case (a QWK To: line) and stays
//   as written.
// `names` holds the USER.SL2 look-ups of the import so far.
class StoredNames;
void AddressReply(MessageBase& base, MessageHeader& header, int32_t original,
                  const UserRecord& caller, StoredNames& names);

// The users' names an import looked up (StoredUserName), each read from
// USER.SL2 once per import however many replies name it: the file is
// read record by record, so a reply costs a pass over every user
// otherwise. A user another node adds during the import may be missed; a
// reply to that user then keeps its To as sent.
class StoredNames {
 public:
  // StoredUserName of `name` (in upper case).
  const std::string& Find(const std::string& name);

 private:
  std::map<std::string, std::string, std::less<>> by_upper_;
};

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_ORIGINAL_H_
