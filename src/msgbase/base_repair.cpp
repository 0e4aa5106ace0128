// Repair of interrupted updates; the rules are in base_repair.h. Each pass
// repairs one structure, in an order where a pass relies only on those
// before it: the member tree, the base chain and its count, the personal
// chains and hash chains that reach an unfinished message, the threads,
// then the three free lists from what the base now uses.
#include "msgbase/base_repair.h"

#include <cstdint>
#include <vector>

#include "msgbase/base_lock.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/repair_free_lists.h"
#include "msgbase/repair_header_chain.h"
#include "msgbase/repair_member_tree.h"
#include "msgbase/repair_personal_chains.h"
#include "msgbase/repair_state.h"
#include "msgbase/repair_text_blocks.h"
#include "sharedfile/file_error_trap.h"

namespace owlgate {
namespace {

void RunRepair(MessageBase& b, RepairResult& out) {
  ReadBaseHeader(b);
  repair::RepairState s(b, out);
  const repair::RepairedTree tree = repair::RepairMemberTree(s);
  repair::HeaderTable t = repair::LoadHeaders(s);
  repair::FindAccounted(s, t);
  repair::CompleteUncounted(s, t);
  // The links that reach an unfinished header are taken back before the
  // free-list pass frees its record and blocks.
  const std::vector<int32_t> unfinished = repair::FindUnfinished(s, t);
  if (!unfinished.empty()) {
    repair::EndBaseChainAtLastCounted(s, t);
    repair::RepairPersonalChains(s, t, tree.Members);
    repair::UnlinkUnfinished(s, t, unfinished);
  }
  repair::RepairThreadLinks(s, t);
  const std::vector<bool> blocks = repair::MarkReferencedBlocks(s, t);
  repair::RepairFreeList(s, b.Hdr, t.Keep, "header record");
  repair::RepairFreeList(s, b.Msg, blocks, "text block");
  repair::RepairFreeList(s, b.Mbr, tree.Nodes, "member record");
}

}  // namespace

RepairResult RepairOpenMessageBase(MessageBase& b) {
  RepairResult out;
  if (!b.Hdr.Open || !b.Msg.Open || !b.Mbr.Open) return out;
  const BaseLock lock(b, BaseLockFiles::kAll);
  if (!lock.held()) return out;
  RunRepair(b, out);
  out.Done = true;
  return out;
}

RepairResult RepairMessageBaseAt(std::string_view directory, std::string_view name) {
  RepairResult out;
  MessageBase base;
  if (OpenMessageBaseAt(base, directory, name, kBasePartAll)) out = RepairOpenMessageBase(base);
  return out;
}

bool MendCutOffSave(std::string_view subboard, const MessageHeader& cut_off, bool& completed) {
  completed = false;
  bool done = false;
  MessageBase base;
  try {
    const SharedFileErrorTrap trap;
    if (OpenMessageBase(base, subboard, kBasePartAll)) {
      done = RepairOpenMessageBase(base).Done;
      MessageHeader found;
      completed = done && cut_off.Number > 0 && cut_off.Number <= base.Header.HighestNumber &&
                  FindMessageHeader(base, HeaderKey::kNumber, cut_off.Number, found) != 0 &&
                  found.DateKey == cut_off.DateKey && found.Subject == cut_off.Subject;
    }
  } catch (const SharedFileError&) {
    done = false;
    completed = false;
  }
  return done;
}

}  // namespace owlgate
