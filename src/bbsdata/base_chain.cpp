#include "bbsdata/base_chain.h"

#include <array>

#include "bbsdata/message_base.h"
#include "bbsdata/message_header.h"

namespace owlgate {
namespace {

using SlotRecords = std::array<int32_t, kHashSlots>;

// Whether `link` names one of the file's records; the count is taken again
// when the link lies beyond it (another node may have appended since).
bool Reachable(RecordWindow& hdr, int32_t link) {
  if (hdr.Holds(link)) return true;
  return link > hdr.Records() && hdr.Refresh() >= link;
}

bool InRange(const ChainRange& range, int32_t n) { return n > range.after && n <= range.last; }

}  // namespace

bool VerifyBaseChain(RecordWindow& hdr, const ChainRange& range, const ChainVisit* visit,
                     int32_t& start_record) {
  start_record = 0;
  SlotRecords last_of_slot{};  // the chain's latest header per slot so far
  bool visiting = visit != nullptr;
  const int32_t first = Base().header.FirstNumber;
  int32_t cur = 0;
  if (first != 0) {
    MessageHeader h;
    cur = FindMessageHeader(kByNumber, first, h);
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
      if (range.free_breaks && links.Status == kRecordStatusFree) return false;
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
  ReadBytes(Base().hdr, kHashTableAPosition, table.size(), table.data());
  for (int s = 0; s < kHashSlots; ++s)
    if (GetI32(table, static_cast<size_t>(s) * 4) != last_of_slot[static_cast<size_t>(s)])
      return false;
  return true;
}

ChainEnd FollowBaseChain(RecordWindow& hdr, int32_t start_record, const ChainRange& range,
                         const ChainVisit& visit, int32_t& last_visited) {
  last_visited = range.after;
  SlotRecords last_of_slot{};  // 0: no header of the slot seen in this walk
  int32_t cur = start_record;
  while (cur != 0) {
    if (!Reachable(hdr, cur)) return ChainEnd::kBroken;
    const Bytes record = hdr.Get(cur);
    const HeaderLinks links = DecodeHeaderLinks(record);
    if (links.Number <= last_visited || links.Number < 0) return ChainEnd::kBroken;
    if (links.Number > range.last) return ChainEnd::kDone;
    int32_t& slot_last = last_of_slot[static_cast<size_t>(HashSlot(links.Number))];
    if (slot_last != 0 && links.NumberLink != slot_last) return ChainEnd::kBroken;
    if (range.free_breaks && links.Status == kRecordStatusFree) return ChainEnd::kBroken;
    slot_last = cur;
    last_visited = links.Number;
    if (!visit(cur, record)) return ChainEnd::kStopped;
    cur = links.NextRecord;
  }
  return ChainEnd::kDone;
}

}  // namespace owlgate
