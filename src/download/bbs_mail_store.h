// The download cycle's view of the BBS files: the subboard directory, the
// message base of each subboard opened and the caller's member record in it.
#ifndef OWLGATE_DOWNLOAD_BBS_MAIL_STORE_H_
#define OWLGATE_DOWNLOAD_BBS_MAIL_STORE_H_

#include <cstdint>
#include <memory>

#include "download/mail_store.h"

namespace owlgate {

// The store the download cycle uses (the BBS files unless replaced).
MailStore& Store();
// Replaces the store (tests); returns the previous one.
std::unique_ptr<MailStore> SetStore(std::unique_ptr<MailStore> store);
// A walk over a base's new messages proves and reads the chain from the
// caller's first new message alone, not from the base's first, when that
// message's header lies above this record of .HDR: below it, proving the
// rest reads about as much as the whole chain holds (a hash slot's header
// below the walk for each of the 1,024 slots).
inline constexpr int32_t kWalkAboveFrom = 2048;
// The store over the BBS's own files (`walk_above_from` as above; tests
// lower it to take that walk on small bases).
std::unique_ptr<MailStore> MakeBbsMailStore(int32_t walk_above_from = kWalkAboveFrom);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_BBS_MAIL_STORE_H_
