// Repair of the members' personal chains (the messages to one member,
// linked through the headers' RecipientNext fields from the member
// record's FirstPersonal to its LastPersonal). Once the unfinished
// messages are known (repair_header_chain.h), a chain ends at its last kept
// message: links and member fields that name an unfinished message are set
// back.
#ifndef OWLGATE_MSGBASE_REPAIR_PERSONAL_CHAINS_H_
#define OWLGATE_MSGBASE_REPAIR_PERSONAL_CHAINS_H_

#include <cstdint>
#include <vector>

#include "msgbase/repair_state.h"

namespace owlgate::repair {

// `members`: the member records of the repaired tree.
void RepairPersonalChains(RepairState& s, HeaderTable& t, const std::vector<int32_t>& members);

}  // namespace owlgate::repair

#endif  // OWLGATE_MSGBASE_REPAIR_PERSONAL_CHAINS_H_
