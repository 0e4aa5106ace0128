// Whose reply packet a local upload found.
//
// Local sessions on every node take the reply packet from one
// LocalUploadDir, under the one name <PacketId>.REP / .NEW, so a packet
// lying there may be another local caller's, not yet uploaded. The door
// takes it only when it is this caller's; another caller's packet is left
// where it is, untouched, for its own caller's U.
//
// A packet is another caller's when it names someone and never this
// caller: the names are the From of every reply (after the header lines
// at the top of a QWK reply's text, which the import also reads; QWK
// control replies included; Blue Wave records the reader marked inactive
// left out) and, in a Blue Wave .UPL, the reader's login and alias names.
// A packet naming this caller anywhere is the caller's, even when some of
// its replies are from others (they are skipped as "not from you"); a
// packet that names nobody (no replies, no login name) is the caller's
// too, since nothing marks it as another's.
#ifndef OWLGATE_UPLOAD_REPLY_OWNER_H_
#define OWLGATE_UPLOAD_REPLY_OWNER_H_

#include <string>
#include <string_view>
#include <vector>

#include "door/user_settings.h"
#include "upload/reply_transfer.h"

namespace owlgate {

// The names the open reply `index` (as an unpack step leaves it) gives,
// each once, in the order met. Reading stops at the first that is
// `caller`'s (see NamesOnlyOthers). The index's position is left where it
// was.
std::vector<std::string> ReplyIndexNames(ReplyIndexFile& index, std::string_view caller);

// `names` holds at least one name and none is `caller` (letter case aside;
// a name cut to the 25 characters of a QWK header counts as the caller's).
bool NamesOnlyOthers(const std::vector<std::string>& names, std::string_view caller);

// A local session (no remote caller) whose unpacked packet (its open reply
// `index`) is another's than `caller` (the caller's name): the caller is told that it holds another
// caller's replies and was left in place, presses a key, and the log names
// whose it is. True
// then: the caller of this must not import it, nor delete it from
// LocalUploadDir. False (nothing said) for the caller's own packet and for
// every remote upload, which arrives on the caller's own line. `type`
// names the packet in what the caller and the log are told.
bool LeftForAnotherCaller(PacketType type, ReplyIndexFile& index, std::string_view caller);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_OWNER_H_
