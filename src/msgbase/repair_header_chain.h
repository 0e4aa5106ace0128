// Repair of the .HDR base chain and the BaseHeader that counts it. The
// messages the BaseHeader delimits are kept as they stand. A header beyond
// them is an append cut off before it finished: it is counted when every
// step but the BaseHeader write was done, and is otherwise found
// unfinished and taken out of the chains that reach it (its record and
// blocks are freed by repair_free_lists.h). A whole message that only
// damage took off the base chain is kept.
#ifndef OWLGATE_MSGBASE_REPAIR_HEADER_CHAIN_H_
#define OWLGATE_MSGBASE_REPAIR_HEADER_CHAIN_H_

#include <cstdint>
#include <vector>

#include "msgbase/repair_state.h"

namespace owlgate::repair {

// Reads every header record into a table.
HeaderTable LoadHeaders(const RepairState& s);

// Marks the messages the BaseHeader counts: its base chain from the first
// to the last message.
void FindAccounted(const RepairState& s, HeaderTable& t);

// Counts each message after the last counted one whose append was cut off
// just before its BaseHeader write.
void CompleteUncounted(RepairState& s, HeaderTable& t);

// Decides which headers are kept; returns the records of the unfinished
// ones (their numbers go to t.RemovedNumbers).
std::vector<int32_t> FindUnfinished(const RepairState& s, HeaderTable& t);

// Clears the last counted message's link to a message that is not kept.
void EndBaseChainAtLastCounted(RepairState& s, HeaderTable& t);

// Takes the unfinished records out of both hash chains.
void UnlinkUnfinished(RepairState& s, HeaderTable& t, const std::vector<int32_t>& unfinished);

// A save cut off while it linked a reply into its thread leaves links of
// other messages to a reply that was removed, or a kept reply that not
// every message of its thread knows yet. Such threads are rebuilt from
// their ReplyTo fields (thread_check.h); only changed headers are written.
void RepairThreadLinks(RepairState& s, HeaderTable& t);

}  // namespace owlgate::repair

#endif  // OWLGATE_MSGBASE_REPAIR_HEADER_CHAIN_H_
