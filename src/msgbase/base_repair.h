// Repair of what an interrupted operation leaves in a message base.
//
// A node stopped between two writes (killed, a power cut, a fatal WRITE
// error) leaves a base that every reader still reads correctly, but with
// leftovers that the next writers neither use nor clean up:
//   - header records, text blocks and member records in use that nothing
//     refers to (an append, join or allocation cut off before its linking);
//   - free records not on the free list (a growth or a release cut off
//     before its FileHeader write), and a record on the free list already
//     marked taken (an allocation cut off before the head moved on);
//   - a message linked into the hash chains and the base chain but not yet
//     counted in the BaseHeader;
//   - a member tree whose count disagrees with its nodes, or whose links an
//     unjoin left half rewritten;
//   - a reply thread whose links, subtree ends or reply count a save left
//     half written (docs/threads.md).
// The repair runs under the .HDR, .MSG and .MBR header locks (in that
// order), as any node's update does, so it is safe while the BBS and other
// nodes use the base. It never rewrites a message that is whole: a message
// is kept when it is on the base chain the BaseHeader delimits; an uncounted
// message is completed (counted) only when every step of its append but the
// BaseHeader write was done, and is otherwise removed (unlinked from
// whichever chains reached it, its header and blocks freed). The one
// exception is a thread that breaks its invariants: it is rebuilt from the
// ReplyTo fields of the messages kept, only thread fields rewritten and only
// where they differ. No member is lost: a member record that an interrupted
// unjoin cut off from the tree is linked in again (the unjoin is undone),
// one that an interrupted join left unlinked is freed (the join is undone).
// Leaked and orphaned records go back to the free list.
//
// Every change is written so that a repair cut off itself leaves a base the
// next repair mends. Damage that no interrupted operation can leave (wild
// links in whole messages, shared text blocks) is left for the operator:
// the repair does not guess.
//
// Each structure has a pass of its own, run in order by base_repair.cpp:
// repair_member_tree.h, repair_header_chain.h (with repair_hash_chains.h
// and repair_text_blocks.h), repair_personal_chains.h and
// repair_free_lists.h; repair_state.h holds what they share.
#ifndef OWLGATE_MSGBASE_BASE_REPAIR_H_
#define OWLGATE_MSGBASE_BASE_REPAIR_H_

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"

namespace owlgate {

struct RepairResult {
  bool Done = false;  // the base was open and all three locks were granted
  // One line per change, "<file>: <what was done>" (file = DOS path).
  std::vector<std::string> Actions;
};

// Repairs the open message base `base` (all three files open).
RepairResult RepairOpenMessageBase(MessageBase& base);

// Opens the base `name` in `directory` (as OpenMessageBaseAt), repairs it
// and closes it. done is false when the files cannot all be opened.
RepairResult RepairMessageBaseAt(std::string_view directory, std::string_view name);

// Mends the base `subboard` after a save into it was cut off, as check
// --repair would, under the base's locks (other nodes go on around it):
// the cut-off message is completed when its save did every step but the
// count, else cleared away with its records. False when that could not be
// done (the files cannot be opened, a lock is refused, or the repair meets
// a file error itself): the leftovers then wait for check --repair, which
// every reader and writer is safe with meanwhile. `completed`: the message
// (`cut_off` as far as the save filled it in) is in the base afterwards.
bool MendCutOffSave(std::string_view subboard, const MessageHeader& cut_off, bool& completed);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_BASE_REPAIR_H_
