// The .MSG text chains as the repair sees them: whether a message's text
// is whole, and which blocks the kept messages use (every other block goes
// back to the free list, repair_free_lists.h).
#ifndef OWLGATE_MSGBASE_REPAIR_TEXT_BLOCKS_H_
#define OWLGATE_MSGBASE_REPAIR_TEXT_BLOCKS_H_

#include <vector>

#include "msgbase/message_header.h"
#include "msgbase/repair_state.h"

namespace owlgate::repair {

// The text chain of h is whole: every block inside the file, in use, not on
// the free list, reached once, and the text ends with CR.
bool WholeText(const RepairState& s, const MessageHeader& h);

// Entry b: block b is reached from a kept message. A kept message whose
// chain is damaged keeps every block it reaches: the repair leaves such
// damage alone.
std::vector<bool> MarkReferencedBlocks(RepairState& s, const HeaderTable& t);

}  // namespace owlgate::repair

#endif  // OWLGATE_MSGBASE_REPAIR_TEXT_BLOCKS_H_
