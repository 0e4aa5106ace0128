// Walks of a shared file's structures that stay safe on a damaged file:
// the free list and a tree file's in-order walk. One definition of a sound
// list and tree, used by the repair and by owlgate-bbs check; what each does
// about a fault it hears through the events.
#ifndef OWLGATE_SHAREDFILE_FILE_WALK_H_
#define OWLGATE_SHAREDFILE_FILE_WALK_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "sharedfile/member_tree.h"
#include "sharedfile/shared_file.h"

namespace owlgate {

struct FreeListEvents {
  // Record r is on the list; `marked_free` is its status byte's say.
  std::function<void(int32_t r, bool marked_free)> OnRecord;
  // The list names record r outside the file's `count` records; the walk
  // ends there.
  std::function<void(int32_t r, int32_t count)> LeavesFile;
  // The list comes back to record r; the walk ends there.
  std::function<void(int32_t r)> Loops;
};

// The records on f's free list from the header's FreeHead (read afresh),
// followed as far as it stays inside the file and loop-free. Indexed by
// record number; entry 0 unused.
std::vector<bool> WalkFreeList(SharedFile& f, const FreeListEvents& events = {});

// How a tree link fails.
enum class TreeLinkFault { kOutsideFile, kSecondVisit };

struct TreeWalkEvents {
  // The `side` ("root", "left", "right") link of record `from` (0 for the
  // root) to `to` leaves the file or reaches a record a second time: it is
  // not followed.
  std::function<void(TreeLinkFault fault, int32_t from, int32_t to, const char* side)> BadLink;
  // A link reaches record r, which is on the free list: followed only when
  // this says so (no handler: not followed).
  std::function<bool(int32_t r)> FollowFree;
  // Record r does not come after record `after` in key order.
  std::function<void(int32_t r, int32_t after)> OutOfOrder;
};

// The records of f's tree in key order (in-order from the tree header's
// root), each at most once; a link is followed only into a record inside
// the file not seen before. `free_records` is what WalkFreeList gave.
std::vector<int32_t> WalkTree(SharedFile& f, const TreeCompare& compare,
                              const std::vector<bool>& free_records,
                              const TreeWalkEvents& events = {});

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_FILE_WALK_H_
