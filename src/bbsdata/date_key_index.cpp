/*
 * Copies one hash table and each header's key and link into memory, then answers lookups from that
 * copy without touching the file.
 */
#include "bbsdata/date_key_index.h"

#include "bbsdata/message_base.h"
#include "bbsdata/record_window.h"

namespace owlgate {
namespace {

// MessageHeader offsets (message_header.h).
constexpr size_t kDateKeyOffset = 5;
constexpr size_t kDateKeyLinkOffset = 13;

}  // namespace

bool DateKeyIndex::Build(SharedFile& hdr) {
  // Cleared before the size check, so after a refusal Find returns 0 for every key.
  entries_.clear();
  RecordWindow records(hdr);
  if (records.Records() > kMaxRecords) return false;
  std::array<uint8_t, kHashSlots * 4> table{};
  ReadBytes(hdr, kHashTableBPosition, table.size(), table.data());
  for (int s = 0; s < kHashSlots; ++s)
    table_[static_cast<size_t>(s)] = GetI32(table, static_cast<size_t>(s) * 4);
  entries_.resize(static_cast<size_t>(records.Records()));
  for (int32_t r = 1; r <= records.Records(); ++r) {
    const Bytes record = records.Get(r);
    entries_[static_cast<size_t>(r - 1)] = {GetI32(record, kDateKeyOffset),
                                            GetI32(record, kDateKeyLinkOffset)};
  }
  return true;
}

int32_t DateKeyIndex::Find(int32_t key) const {
  const int slot = HashSlot(key);
  if (slot < 0) return 0;
  const auto records = static_cast<int32_t>(entries_.size());
  int32_t cur = table_[static_cast<size_t>(slot)];
  // A link of 0 or past the last record ends the search, and the step count ends a loop: with 3
  // records, links 1, 2, 1 stop after three steps.
  for (int32_t steps = 0; cur >= 1 && cur <= records && steps < records; ++steps) {
    const Entry& e = entries_[static_cast<size_t>(cur - 1)];
    if (e.key == key) return cur;
    // Keys fall along a chain, so seeking 50 in 90, 40, 30 gives up at 40.
    if (e.key < key) return 0;
    cur = e.link;
  }
  return 0;
}

}  // namespace owlgate
