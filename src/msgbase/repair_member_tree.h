// Repair of a base's member tree (.MBR): the count set to the nodes the
// tree reaches, a member an interrupted unjoin cut off linked in again, and
// links an unjoin left half rewritten relinked from every member. A member
// record that an interrupted join left outside the tree is not linked: the
// free-list pass frees it (repair_free_lists.h).
#ifndef OWLGATE_MSGBASE_REPAIR_MEMBER_TREE_H_
#define OWLGATE_MSGBASE_REPAIR_MEMBER_TREE_H_

#include <cstdint>
#include <vector>

#include "msgbase/repair_state.h"

namespace owlgate::repair {

struct RepairedTree {
  std::vector<bool> Nodes;       // entry r: record r is a node of the repaired tree
  std::vector<int32_t> Members;  // the nodes in key order
};

RepairedTree RepairMemberTree(RepairState& s);

}  // namespace owlgate::repair

#endif  // OWLGATE_MSGBASE_REPAIR_MEMBER_TREE_H_
