// Free lists and tree files.
#include <vector>

#include "tools/bbs/check.h"

namespace owlgate::bbstool {

std::vector<bool> CheckFreeList(SharedFile& f, CheckReport& report) {
  const int32_t n = RecordCount(f);
  std::vector<bool> on_list(static_cast<size_t>(n) + 1, false);
  ReadFileHeader(f);
  int32_t cur = f.Header().FreeHead;
  while (cur != 0) {
    if (cur < 1 || cur > n) {
      report.Add(f.path, FindingKind::kFreeList, cur,
                 "free list points to record " + std::to_string(cur) + ", outside the file's " +
                     std::to_string(n) + " records");
      break;
    }
    if (on_list[static_cast<size_t>(cur)]) {
      report.Add(f.path, FindingKind::kFreeList, cur,
                 "free list loops back to record " + std::to_string(cur));
      break;
    }
    on_list[static_cast<size_t>(cur)] = true;
    std::array<uint8_t, kRecordPrefixSize> prefix{};
    ReadPrefix(f, cur, prefix);
    if (prefix[0] != kRecordStatusFree)
      report.Add(f.path, FindingKind::kFreeList, cur,
                 "record " + std::to_string(cur) + " is on the free list but not marked free");
    cur = GetI32(prefix, kPrefixNextFreeOffset);
  }
  // A record marked free must be on the list, or no node can ever use it.
  for (int32_t r = 1; r <= n; ++r) {
    if (on_list[static_cast<size_t>(r)]) continue;
    std::array<uint8_t, kRecordPrefixSize> prefix{};
    ReadPrefix(f, r, prefix);
    if (prefix[0] == kRecordStatusFree)
      report.Add(f.path, FindingKind::kFreeList, r,
                 "record " + std::to_string(r) + " is marked free but not on the free list");
  }
  return on_list;
}

std::vector<int32_t> CheckTreeFile(SharedFile& f, const TreeCompare& compare,
                                   const std::vector<bool>& free_records, CheckReport& report) {
  const int32_t n = RecordCount(f);
  const TreeHeader th = ReadTreeHeader(f);
  std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
  std::vector<int32_t> order;
  std::vector<uint8_t> prev_record;
  std::vector<uint8_t> record(f.recordSize, 0);
  // Iterative in-order walk; a link is followed only into an unseen record
  // inside the file, so loops and wild links end the walk of that branch.
  auto usable = [&](int32_t from, int32_t r, const char* side) {
    if (r == 0) return false;
    if (r < 0 || r > n) {
      report.Add(f.path, FindingKind::kTree, from,
                 std::string(side) + " link of record " + std::to_string(from) + " points to " +
                     std::to_string(r) + ", outside the file's " + std::to_string(n) + " records");
      return false;
    }
    if (seen[static_cast<size_t>(r)]) {
      report.Add(f.path, FindingKind::kTree, from,
                 std::string(side) + " link of record " + std::to_string(from) +
                     " reaches record " + std::to_string(r) + " a second time");
      return false;
    }
    if (free_records[static_cast<size_t>(r)]) {
      report.Add(f.path, FindingKind::kTree, r,
                 "record " + std::to_string(r) + " is in the tree and on the free list");
    }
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
    ReadRecord(f, r, record);
    if (!prev_record.empty() && compare(record, prev_record) != kTreeGreater)
      report.Add(f.path, FindingKind::kTree, r,
                 "record " + std::to_string(r) + " is out of key order (after record " +
                     std::to_string(order.back()) + ")");
    prev_record = record;
    order.push_back(r);
    const int32_t right = NodeRight(record);
    cur = usable(r, right, "right") ? right : 0;
  }
  if (th.Count != static_cast<int32_t>(order.size()))
    report.Add(f.path, FindingKind::kTree, 0,
               "tree header counts " + std::to_string(th.Count) + " records but the tree holds " +
                   std::to_string(order.size()));
  for (int32_t r = 1; r <= n; ++r) {
    if (seen[static_cast<size_t>(r)] || free_records[static_cast<size_t>(r)]) continue;
    ReadRecord(f, r, record);
    if (record[0] != kRecordStatusFree)
      report.Add(f.path, FindingKind::kTree, r,
                 "record " + std::to_string(r) + " is in use but not in the tree");
  }
  return order;
}

}  // namespace owlgate::bbstool
