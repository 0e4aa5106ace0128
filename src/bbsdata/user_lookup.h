// Looking a name up among the BBS's users.
#ifndef OWLGATE_BBSDATA_USER_LOOKUP_H_
#define OWLGATE_BBSDATA_USER_LOOKUP_H_

#include <string>
#include <string_view>

namespace owlgate {

// The name of the first user of USER.SL2 (open) whose name equals `name`
// letter case aside, as the user file holds it; "" when there is none.
// Free records are passed over. Reads each record once, no lock (the name
// of a record being rewritten by another node may be missed).
std::string StoredUserName(std::string_view name);

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_USER_LOOKUP_H_
