#include "msgbase/base_chain.h"

#include <algorithm>
#include <array>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"

namespace owlgate {
namespace {

using SlotRecords = std::array<int32_t, kHashSlots>;

// Whether `link` names one of the file's records; the count is taken again
// when the link lies beyond it (another node may have appended since).
bool Reachable(RecordWindow& hdr, int32_t link) {
  if (hdr.Holds(link)) return true;
  return link > hdr.Records() && hdr.Refresh() >= link;
}

bool InRange(const ChainRange& range, int32_t n) { return n > range.After && n <= range.Last; }

}  // namespace

bool VerifyBaseChain(MessageBase& base, RecordWindow& hdr, const ChainRange& range,
                     const ChainVisit* visit, int32_t& start_record) {
  start_record = 0;
  SlotRecords last_of_slot{};  // the chain's latest header per slot so far
  bool visiting = visit != nullptr;
  const int32_t first = base.Header.FirstNumber;
  int32_t cur = 0;
  if (first != 0) {
    MessageHeader h;
    cur = FindMessageHeader(base, HeaderKey::kNumber, first, h);
    if (cur == 0 || !Reachable(hdr, cur)) return false;
  }
  int64_t previous = -1;
  // Strictly ascending numbers visit each record at most once, so the walk
  // ends within the file's record count.
  while (cur != 0) {
    const Bytes record = hdr.Get(cur);
    const HeaderLinks links = DecodeHeaderLinks(record);
    if (links.Number <= previous) return false;
    const int slot = HashSlot(links.Number);
    if (links.NumberLink != last_of_slot[static_cast<size_t>(slot)]) return false;
    last_of_slot[static_cast<size_t>(slot)] = cur;
    previous = links.Number;
    if (InRange(range, links.Number)) {
      if (range.FreeBreaks && links.Status == kRecordStatusFree) return false;
      if (start_record == 0) start_record = cur;
      if (visiting) visiting = (*visit)(cur, record);
    }
    if (links.NextRecord == 0) break;
    if (!Reachable(hdr, links.NextRecord)) return false;
    cur = links.NextRecord;
  }
  // Read after the walk: a node that appended meanwhile has moved a table
  // entry to a header the walk did not see, and the base is then taken as
  // not sound rather than misread.
  std::array<uint8_t, kHashSlots * 4> table{};
  ReadBytes(base.Hdr, kHashTableAPosition, table.size(), table.data());
  for (int s = 0; s < kHashSlots; ++s)
    if (GetI32(table, static_cast<size_t>(s) * 4) != last_of_slot[static_cast<size_t>(s)])
      return false;
  return true;
}

AboveProof VerifyChainAbove(MessageBase& base, RecordWindow& hdr, RecordWindow& probe,
                            const ChainRange& range, int32_t start_record,
                            const ChainVisit* visit) {
  // At most this many reads of `probe` for the headers below the walk: in
  // a base whose records lie in number order they are the 1,024 records
  // just below the walk's first.
  constexpr int kMaxProbeReads = 128;
  SlotRecords last_of_slot{};  // the walk's latest header per slot so far
  SlotRecords below{};         // the link of the walk's first header per slot
  bool visiting = visit != nullptr;
  int64_t previous = range.After;
  int32_t cur = start_record;
  if (!Reachable(hdr, cur)) return AboveProof::kNotSound;
  while (cur != 0) {
    const Bytes record = hdr.Get(cur);
    const HeaderLinks links = DecodeHeaderLinks(record);
    if (links.Number <= previous) return AboveProof::kNotSound;
    const auto slot = static_cast<size_t>(HashSlot(links.Number));
    if (last_of_slot[slot] == 0)
      below[slot] = links.NumberLink;
    else if (links.NumberLink != last_of_slot[slot])
      return AboveProof::kNotSound;
    last_of_slot[slot] = cur;
    previous = links.Number;
    if (visiting && InRange(range, links.Number)) visiting = (*visit)(cur, record);
    if (links.NextRecord == 0) break;
    if (!Reachable(hdr, links.NextRecord)) return AboveProof::kNotSound;
    cur = links.NextRecord;
  }
  // Read after the walk, as in VerifyBaseChain.
  std::array<uint8_t, kHashSlots * 4> table{};
  ReadBytes(base.Hdr, kHashTableAPosition, table.size(), table.data());
  std::vector<int32_t> probes;  // records whose number must be <= range.After
  for (size_t s = 0; s < static_cast<size_t>(kHashSlots); ++s) {
    const int32_t entry = GetI32(table, s * 4);
    const int32_t lower = last_of_slot[s] != 0 ? below[s] : entry;
    if (last_of_slot[s] != 0 && entry != last_of_slot[s]) return AboveProof::kNotSound;
    if (lower != 0) probes.push_back(lower);
  }
  std::sort(probes.begin(), probes.end());
  int reads = 0;
  for (int32_t r : probes) {
    if (!probe.Holds(r)) return AboveProof::kNotSound;
    if (!probe.Buffered(r) && ++reads > kMaxProbeReads) return AboveProof::kScattered;
    if (DecodeHeaderLinks(probe.Get(r)).Number > range.After) return AboveProof::kNotSound;
  }
  return AboveProof::kSound;
}

ChainEnd FollowBaseChain(RecordWindow& hdr, int32_t start_record, const ChainRange& range,
                         const ChainVisit& visit, int32_t& last_visited) {
  last_visited = range.After;
  SlotRecords last_of_slot{};  // 0: no header of the slot seen in this walk
  int32_t cur = start_record;
  while (cur != 0) {
    if (!Reachable(hdr, cur)) return ChainEnd::kBroken;
    const Bytes record = hdr.Get(cur);
    const HeaderLinks links = DecodeHeaderLinks(record);
    if (links.Number <= last_visited || links.Number < 0) return ChainEnd::kBroken;
    if (links.Number > range.Last) return ChainEnd::kDone;
    int32_t& slot_last = last_of_slot[static_cast<size_t>(HashSlot(links.Number))];
    if (slot_last != 0 && links.NumberLink != slot_last) return ChainEnd::kBroken;
    if (range.FreeBreaks && links.Status == kRecordStatusFree) return ChainEnd::kBroken;
    slot_last = cur;
    last_visited = links.Number;
    if (!visit(cur, record)) return ChainEnd::kStopped;
    cur = links.NextRecord;
  }
  return ChainEnd::kDone;
}

}  // namespace owlgate
