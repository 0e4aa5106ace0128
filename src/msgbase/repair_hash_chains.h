// The .HDR hash tables as the repair sees them: whether a header is
// reachable from its slot in the number or the DateKey table, and taking
// it out of that chain. Walks stop after as many steps as there are
// records, so damaged links never loop.
#ifndef OWLGATE_MSGBASE_REPAIR_HASH_CHAINS_H_
#define OWLGATE_MSGBASE_REPAIR_HASH_CHAINS_H_

#include <cstdint>

#include "msgbase/message_base.h"
#include "msgbase/repair_state.h"

namespace owlgate::repair {

// Whether record r is on the chain of table `by` that its key hashes to.
bool InHashChain(const HeaderTable& t, HeaderKey by, int32_t r);

// Takes record r out of the chain of table `by` wherever that chain
// reaches it: the slot or the predecessor's link is set to r's own link.
void UnlinkFromHashChain(HeaderTable& t, HeaderKey by, int32_t r);

}  // namespace owlgate::repair

#endif  // OWLGATE_MSGBASE_REPAIR_HASH_CHAINS_H_
