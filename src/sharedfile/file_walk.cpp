/*
 * Walks the free list and the in-order tree of a file whose links may be damaged, marking each
 * record reached so that no link loops for ever. WalkFreeList runs first, because WalkTree looks
 * up its result by record number to tell free records from live ones.
 */
#include "sharedfile/file_walk.h"

#include <array>

namespace owlgate {

std::vector<bool> WalkFreeList(SharedFile& f, const FreeListEvents& events) {
  const int32_t n = RecordCount(f);
  std::vector<bool> on_list(static_cast<size_t>(n) + 1, false);
  ReadFileHeader(f);
  int32_t cur = f.Header().FreeHead;
  while (cur != 0) {
    if (cur < 1 || cur > n) {
      if (events.LeavesFile) events.LeavesFile(cur, n);
      break;
    }
    if (on_list[static_cast<size_t>(cur)]) {
      if (events.Loops) events.Loops(cur);
      break;
    }
    // Marked before its link is read, so a record that names itself as next is caught on the
    // following pass.
    on_list[static_cast<size_t>(cur)] = true;
    std::array<uint8_t, kRecordPrefixSize> prefix{};
    ReadPrefix(f, cur, prefix);
    if (events.OnRecord) events.OnRecord(cur, prefix[0] == kRecordStatusFree);
    cur = GetI32(prefix, kPrefixNextFreeOffset);
  }
  return on_list;
}

std::vector<int32_t> WalkTree(SharedFile& f, const TreeCompare& compare,
                              const std::vector<bool>& free_records, const TreeWalkEvents& events) {
  const int32_t n = RecordCount(f);
  const TreeHeader th = ReadTreeHeader(f);
  std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
  std::vector<int32_t> order;
  std::vector<uint8_t> prev_record;
  std::vector<uint8_t> record(f.RecordSize, 0);
  // Iterative, so a deep or looping tree cannot exhaust the stack.
  auto usable = [&](int32_t from, int32_t r, const char* side) {
    if (r == 0) return false;
    if (r < 0 || r > n) {
      if (events.BadLink) events.BadLink(TreeLinkFault::kOutsideFile, from, r, side);
      return false;
    }
    if (seen[static_cast<size_t>(r)]) {
      if (events.BadLink) events.BadLink(TreeLinkFault::kSecondVisit, from, r, side);
      return false;
    }
    // A refused free record is not marked seen, so a second link to it asks FollowFree again
    // instead of reporting kSecondVisit.
    if (free_records[static_cast<size_t>(r)] && !(events.FollowFree && events.FollowFree(r)))
      return false;
    seen[static_cast<size_t>(r)] = true;
    return true;
  };
  std::vector<int32_t> stack;
  int32_t cur = usable(0, th.Root, "root") ? th.Root : 0;
  while (cur != 0 || !stack.empty()) {
    while (cur != 0) {
      stack.push_back(cur);
      ReadRecord(f, cur, record);
      const int32_t left = NodeLeft(record);
      cur = usable(cur, left, "left") ? left : 0;
    }
    const int32_t r = stack.back();
    stack.pop_back();
    // Read again because the descent to the left reused this buffer.
    ReadRecord(f, r, record);
    // An equal key is a fault too. The comparison is with the record just before, even a faulty
    // one: keys 1, 9, 5, 6 report only 5.
    if (!prev_record.empty() && compare(record, prev_record) != kTreeGreater && events.OutOfOrder)
      events.OutOfOrder(r, order.back());
    prev_record = record;
    order.push_back(r);
    const int32_t right = NodeRight(record);
    cur = usable(r, right, "right") ? right : 0;
  }
  return order;
}

}  // namespace owlgate
