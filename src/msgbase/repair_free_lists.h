// Repair of a record file's free list (.HDR, .MSG or .MBR), the last pass
// of a message base repair: every record the repaired base does not use is
// on the list, marked free, and the list holds nothing else.
#ifndef OWLGATE_MSGBASE_REPAIR_FREE_LISTS_H_
#define OWLGATE_MSGBASE_REPAIR_FREE_LISTS_H_

#include <vector>

#include "msgbase/repair_state.h"
#include "sharedfile/shared_file.h"

namespace owlgate::repair {

// `referenced`: entry r is true when the repaired base uses record r of f;
// `what` names a record of f in the report ("text block"). The list is cut
// where it leaves the file, loops or runs into a used record; a record on
// it marked taken is marked free again; then every record neither used nor
// on the list (leaked or orphaned) is put on it.
void RepairFreeList(RepairState& s, SharedFile& f, const std::vector<bool>& referenced,
                    const char* what);

}  // namespace owlgate::repair

#endif  // OWLGATE_MSGBASE_REPAIR_FREE_LISTS_H_
