// Free lists and tree files.
#include <vector>

#include "sharedfile/file_walk.h"
#include "tools/bbs/check.h"

namespace owlgate::bbstool {

// Compares the free list with the records' own status in both directions. While WalkFreeList runs,
// the callbacks report bad links, loops and listed records not marked free; the loop afterwards
// looks for the opposite case. The returned flags are indexed by record number, the form
// CheckTreeFile takes as free_records.
std::vector<bool> CheckFreeList(SharedFile& f, CheckReport& report) {
  FreeListEvents events;
  events.LeavesFile = [&](int32_t r, int32_t n) {
    report.Add(f.Path, FindingKind::kFreeList, r,
               "free list points to record " + std::to_string(r) + ", outside the file's " +
                   std::to_string(n) + " records");
  };
  events.Loops = [&](int32_t r) {
    report.Add(f.Path, FindingKind::kFreeList, r,
               "free list loops back to record " + std::to_string(r));
  };
  events.OnRecord = [&](int32_t r, bool marked_free) {
    if (!marked_free)
      report.Add(f.Path, FindingKind::kFreeList, r,
                 "record " + std::to_string(r) + " is on the free list but not marked free");
  };
  const std::vector<bool> on_list = WalkFreeList(f, events);
  // Records are numbered from 1 and slot 0 stands for none, so six flags mean five records. With
  // an empty vector n is -1 and the loop does not run.
  const int32_t n = static_cast<int32_t>(on_list.size()) - 1;
  // A record marked free must be on the list, or no node can ever use it.
  for (int32_t r = 1; r <= n; ++r) {
    // A listed record is OnRecord's case, so only the prefixes of unlisted records are read here.
    if (on_list[static_cast<size_t>(r)]) continue;
    std::array<uint8_t, kRecordPrefixSize> prefix{};
    ReadPrefix(f, r, prefix);
    if (prefix[0] == kRecordStatusFree)
      report.Add(f.Path, FindingKind::kFreeList, r,
                 "record " + std::to_string(r) + " is marked free but not on the free list");
  }
  return on_list;
}

// Returns the records in the order WalkTree gives them. free_records is indexed up to the record
// count without a bounds check, so it must have a slot for each record as well as slot 0.
std::vector<int32_t> CheckTreeFile(SharedFile& f, const TreeCompare& compare,
                                   const std::vector<bool>& free_records, CheckReport& report) {
  const int32_t n = RecordCount(f);
  TreeWalkEvents events;
  events.BadLink = [&](TreeLinkFault fault, int32_t from, int32_t to, const char* side) {
    if (fault == TreeLinkFault::kOutsideFile) {
      report.Add(f.Path, FindingKind::kTree, from,
                 std::string(side) + " link of record " + std::to_string(from) + " points to " +
                     std::to_string(to) + ", outside the file's " + std::to_string(n) + " records");
    } else {
      report.Add(f.Path, FindingKind::kTree, from,
                 std::string(side) + " link of record " + std::to_string(from) +
                     " reaches record " + std::to_string(to) + " a second time");
    }
  };
  // Followed, so what hangs below it is still checked.
  events.FollowFree = [&](int32_t r) {
    report.Add(f.Path, FindingKind::kTree, r,
               "record " + std::to_string(r) + " is in the tree and on the free list");
    return true;
  };
  events.OutOfOrder = [&](int32_t r, int32_t after) {
    report.Add(f.Path, FindingKind::kTree, r,
               "record " + std::to_string(r) + " is out of key order (after record " +
                   std::to_string(after) + ")");
  };
  const TreeHeader th = ReadTreeHeader(f);
  const std::vector<int32_t> order = WalkTree(f, compare, free_records, events);
  // One slot more than there are records, so that record n itself is a valid index.
  std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
  for (int32_t r : order) seen[static_cast<size_t>(r)] = true;
  std::vector<uint8_t> record(f.RecordSize, 0);
  // Filed under record 0 because the finding belongs to the header and not to one record. If the
  // header counts 10 and the walk gives 8, this is one finding, whatever the loop below adds.
  if (th.Count != static_cast<int32_t>(order.size()))
    report.Add(f.Path, FindingKind::kTree, 0,
               "tree header counts " + std::to_string(th.Count) + " records but the tree holds " +
                   std::to_string(order.size()));
  for (int32_t r = 1; r <= n; ++r) {
    if (seen[static_cast<size_t>(r)] || free_records[static_cast<size_t>(r)]) continue;
    ReadRecord(f, r, record);
    // A record marked free but on neither the tree nor the list is passed over here, since
    // CheckFreeList reports it.
    if (record[0] != kRecordStatusFree)
      report.Add(f.Path, FindingKind::kTree, r,
                 "record " + std::to_string(r) + " is in use but not in the tree");
  }
  return order;
}

}  // namespace owlgate::bbstool
