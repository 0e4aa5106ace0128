// The download cycle's view of the BBS files for one caller: the subboard
// directory, the message base of each subboard opened and the caller's
// member record in it.
#ifndef OWLGATE_DOWNLOAD_BBS_MAIL_STORE_H_
#define OWLGATE_DOWNLOAD_BBS_MAIL_STORE_H_

#include <cstdint>
#include <memory>

#include "bbsdata/user_file.h"
#include "download/mail_store.h"

namespace owlgate {
// A walk over a base's new messages proves and reads the chain from the
// caller's first new message alone, not from the base's first, when that
// message's header lies above this record of .HDR: below it, proving the
// rest reads about as much as the whole chain holds (a hash slot's header
// below the walk for each of the 1,024 slots).
inline constexpr int32_t kWalkAboveFrom = 2048;
// The store over the BBS's own files for `caller` (USER.SL2's record: the
// name finds the member records, the rights decide what may be read and
// posted), which must outlive the store. It keeps what the scan's walks
// proved for the writers of the same download. `walk_above_from` as
// above; tests lower it to take that walk on small bases.
std::unique_ptr<MailStore> MakeBbsMailStore(const UserRecord& caller,
                                            int32_t walk_above_from = kWalkAboveFrom);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_BBS_MAIL_STORE_H_
