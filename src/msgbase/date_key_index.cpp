#include "msgbase/date_key_index.h"

#include <algorithm>

#include "msgbase/message_base.h"
#include "sharedfile/record_window.h"

namespace owlgate {
namespace {

// MessageHeader offsets (message_header.h).
constexpr size_t kDateKeyOffset = 5;
constexpr size_t kDateKeyLinkOffset = 13;

}  // namespace

bool DateKeyIndex::Build(SharedFile& hdr) {
  keys_.clear();
  links_.clear();
  chain_.clear();
  chain_keys_.clear();
  RecordWindow records(hdr);
  if (records.Records() > kMaxRecords) return false;
  std::array<uint8_t, kHashSlots * 4> table{};
  ReadBytes(hdr, kHashTableBPosition, table.size(), table.data());
  for (int s = 0; s < kHashSlots; ++s)
    table_[static_cast<size_t>(s)] = GetI32(table, static_cast<size_t>(s) * 4);
  const int32_t count = records.Records();
  keys_.resize(static_cast<size_t>(count));
  links_.resize(static_cast<size_t>(count));
  for (int32_t r = 1; r <= count; ++r) {
    const Bytes record = records.Get(r);
    keys_[static_cast<size_t>(r - 1)] = GetI32(record, kDateKeyOffset);
    links_[static_cast<size_t>(r - 1)] = GetI32(record, kDateKeyLinkOffset);
  }
  // Each slot's chain, walked by the rules of WalkChain. Records of falling
  // chains are distinct, so chain_ holds at most `count` records unless
  // damaged chains share a tail; past that, slots are walked.
  chain_.reserve(static_cast<size_t>(count));
  bool any_walked = false;
  for (int s = 0; s < kHashSlots; ++s) {
    const size_t begin = chain_.size();
    bool falling = true;
    int32_t cur = table_[static_cast<size_t>(s)];
    for (int32_t steps = 0; cur >= 1 && cur <= count && steps < count; ++steps) {
      const int32_t key = keys_[static_cast<size_t>(cur - 1)];
      if ((chain_.size() > begin && key >= keys_[static_cast<size_t>(chain_.back() - 1)]) ||
          chain_.size() >= static_cast<size_t>(count)) {
        falling = false;
        break;
      }
      chain_.push_back(cur);
      cur = links_[static_cast<size_t>(cur - 1)];
    }
    if (falling) {
      start_[static_cast<size_t>(s)] = static_cast<int32_t>(begin);
      end_[static_cast<size_t>(s)] = static_cast<int32_t>(chain_.size());
    } else {
      chain_.resize(begin);
      start_[static_cast<size_t>(s)] = kWalked;
      any_walked = true;
    }
  }
  // The keys in chain order, for the halving search; the per-record arrays
  // go when no slot is walked, one before the keys are copied (so that at
  // most three of the four arrays are held at once).
  if (!any_walked) std::vector<int32_t>().swap(links_);
  chain_keys_.reserve(chain_.size());
  for (int32_t r : chain_) chain_keys_.push_back(keys_[static_cast<size_t>(r - 1)]);
  if (!any_walked) std::vector<int32_t>().swap(keys_);
  return true;
}

int32_t DateKeyIndex::WalkChain(int slot, int32_t key) const {
  const auto records = static_cast<int32_t>(links_.size());
  int32_t cur = table_[static_cast<size_t>(slot)];
  for (int32_t steps = 0; cur >= 1 && cur <= records && steps < records; ++steps) {
    const int32_t k = keys_[static_cast<size_t>(cur - 1)];
    if (k == key) return cur;
    if (k < key) return 0;
    cur = links_[static_cast<size_t>(cur - 1)];
  }
  return 0;
}

int32_t DateKeyIndex::Find(int32_t key) const {
  const int slot = HashSlot(key);
  if (slot < 0) return 0;
  const int32_t begin = start_[static_cast<size_t>(slot)];
  if (begin == kWalked) return WalkChain(slot, key);
  // The chain walk stops at the first key not above `key`: the first of
  // the falling list that is not above it.
  const auto first = chain_keys_.begin() + begin;
  const auto last = chain_keys_.begin() + end_[static_cast<size_t>(slot)];
  const auto at = std::partition_point(first, last, [&](int32_t k) { return k > key; });
  return at != last && *at == key ? chain_[static_cast<size_t>(at - chain_keys_.begin())] : 0;
}

}  // namespace owlgate
