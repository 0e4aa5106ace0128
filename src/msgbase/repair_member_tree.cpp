// Repair of the member tree; the rules are in repair_member_tree.h.
#include "msgbase/repair_member_tree.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "bbsdata/members.h"
#include "sharedfile/file_walk.h"
#include "sharedfile/member_tree.h"

namespace owlgate::repair {
namespace {

// A record that holds data: not marked free and not on the free list (a
// record on the list marked taken is an allocation cut off early).
bool Holds(SharedFile& f, const std::vector<bool>& on_list, int32_t r) {
  if (on_list[static_cast<size_t>(r)]) return false;
  std::array<uint8_t, kRecordPrefixSize> p{};
  ReadPrefix(f, r, p);
  return p[0] != kRecordStatusFree;
}

// In-order walk; false when a link leaves the file, reaches a node twice
// or a free record, or the keys are out of order.
bool WalkMembers(RepairState& s, std::vector<int32_t>& order) {
  bool sound = true;
  TreeWalkEvents events;
  events.BadLink = [&](TreeLinkFault, int32_t, int32_t, const char*) { sound = false; };
  events.FollowFree = [&](int32_t) {
    sound = false;
    return false;
  };
  events.OutOfOrder = [&](int32_t, int32_t) { sound = false; };
  order = WalkTree(s.Base.Mbr, MemberNameCompare, s.MbrFreeList, events);
  return sound;
}

}  // namespace

RepairedTree RepairMemberTree(RepairState& s) {
  SharedFile& f = s.Base.Mbr;
  const int32_t n = RecordCount(f);
  std::vector<int32_t> order;
  const bool sound = WalkMembers(s, order);
  TreeHeader th = ReadTreeHeader(f);
  std::vector<bool> in_tree(static_cast<size_t>(n) + 1, false);
  for (int32_t r : order) in_tree[static_cast<size_t>(r)] = true;
  std::vector<int32_t> outside;  // members holding data but not in the tree
  std::vector<uint8_t> rec(std::max<size_t>(f.RecordSize, kMemberRecordSize), 0);
  for (int32_t r = 1; r <= n; ++r) {
    if (in_tree[static_cast<size_t>(r)] || !Holds(f, s.MbrFreeList, r)) continue;
    ReadRecord(f, r, rec);
    if (!DecodeMemberRecord(rec).Name.empty()) outside.push_back(r);
  }
  if (!sound) {
    // An unjoin cut off between its link rewrites: no node is lost, but
    // the links no longer form a tree. Every member is linked afresh; the
    // record numbers (which other nodes hold) do not change.
    std::vector<int32_t> all = order;
    all.insert(all.end(), outside.begin(), outside.end());
    std::sort(all.begin(), all.end());
    th.Root = 0;
    th.Count = 0;
    WriteTreeHeader(f, th);
    int32_t linked = 0;
    for (int32_t r : all) {
      ReadRecord(f, r, rec);
      if (TreeInsert(f, rec, MemberNameCompare, r) == r) ++linked;
    }
    s.Act(f, "member tree relinked from its " + std::to_string(linked) + " members");
  } else {
    const int32_t nodes = static_cast<int32_t>(order.size());
    // A count above the nodes reached means an unjoin was cut off before
    // its count was written: the member it was moving (or removing) may be
    // the one outside the tree, and it goes back in. With the count equal,
    // an outside record is a join that never got linked: it is freed later.
    if (th.Count > nodes && !outside.empty()) {
      th.Count = nodes;
      WriteTreeHeader(f, th);
      for (int32_t r : outside) {
        ReadRecord(f, r, rec);
        if (TreeInsert(f, rec, MemberNameCompare, r) == r)
          s.Act(f, "member " + DecodeMemberRecord(rec).Name + " (record " + std::to_string(r) +
                       "), cut off from the tree by an interrupted unjoin, linked in again");
      }
      th = ReadTreeHeader(f);
    }
    order.clear();
    WalkMembers(s, order);
    if (th.Count != static_cast<int32_t>(order.size())) {
      s.Act(f, "tree count " + std::to_string(th.Count) + " set to its " +
                   std::to_string(static_cast<int32_t>(order.size())) + " members");
      th.Count = static_cast<int32_t>(order.size());
      WriteTreeHeader(f, th);
    }
  }
  order.clear();
  WalkMembers(s, order);
  RepairedTree tree;
  tree.Nodes.assign(static_cast<size_t>(n) + 1, false);
  for (int32_t r : order) tree.Nodes[static_cast<size_t>(r)] = true;
  tree.Members = std::move(order);
  return tree;
}

}  // namespace owlgate::repair
