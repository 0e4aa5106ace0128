// Repair of the base chain and its count; see repair_header_chain.h.
#include "msgbase/repair_header_chain.h"

#include <string>

#include "msgbase/message_base.h"
#include "msgbase/repair_hash_chains.h"
#include "msgbase/repair_text_blocks.h"
#include "msgbase/thread_check.h"

namespace owlgate::repair {

HeaderTable LoadHeaders(const RepairState& s) {
  HeaderTable t;
  t.Base = &s.Base;
  t.Count = HeaderRecordCount(s.Base);
  t.All.assign(static_cast<size_t>(t.Count) + 1, MessageHeader{});
  t.Holds.assign(static_cast<size_t>(t.Count) + 1, false);
  for (int32_t r = 1; r <= t.Count; ++r) {
    MessageHeader& h = t.All[static_cast<size_t>(r)];
    ReadHeaderRecord(s.Base, r, h);
    if (h.Status == kRecordStatusFree || s.HdrFreeList[static_cast<size_t>(r)]) continue;
    t.Holds[static_cast<size_t>(r)] = true;
    t.ByNumber.emplace(h.Number, r);
  }
  return t;
}

void FindAccounted(const RepairState& s, HeaderTable& t) {
  t.Accounted.assign(static_cast<size_t>(t.Count) + 1, false);
  const BaseHeader& bh = s.Base.Header;
  int32_t number = bh.FirstNumber;
  int32_t hint = 0;
  int32_t prev_number = 0;
  while (number != 0) {
    const int32_t r = t.RecordOf(number, hint, prev_number);
    if (r == 0 || t.Accounted[static_cast<size_t>(r)]) break;
    t.Accounted[static_cast<size_t>(r)] = true;
    t.LastRecord = r;
    if (number == bh.LastNumber) break;
    prev_number = number;
    hint = t.All[static_cast<size_t>(r)].NextRecord;
    number = t.All[static_cast<size_t>(r)].NextNumber;
  }
  if (t.LastRecord != 0 && t.All[static_cast<size_t>(t.LastRecord)].Number != bh.LastNumber)
    t.LastRecord = 0;
}

// An append cut off just before its BaseHeader write: the message is in
// both hash chains, follows the last counted message, and its header was
// written in full (its thread fields are set: they are 0 until its last
// write). Counting it completes it; RepairThreadLinks then finishes the
// links of the thread it entered.
void CompleteUncounted(RepairState& s, HeaderTable& t) {
  BaseHeader& bh = s.Base.Header;
  for (;;) {
    int32_t next = 0;
    if (t.LastRecord != 0) {
      next = t.All[static_cast<size_t>(t.LastRecord)].NextRecord;
    } else if (bh.FirstNumber == 0 && bh.LastNumber == 0) {
      // An empty base: the candidate is the one uncounted header that
      // names no predecessor.
      for (int32_t r = 1; r <= t.Count && next == 0; ++r)
        if (t.Holds[static_cast<size_t>(r)] && t.All[static_cast<size_t>(r)].PrevNumber == 0 &&
            t.All[static_cast<size_t>(r)].ThreadFirst != 0)
          next = r;
    }
    if (next < 1 || next > t.Count || !t.Holds[static_cast<size_t>(next)] ||
        t.Accounted[static_cast<size_t>(next)])
      return;
    const MessageHeader& h = t.All[static_cast<size_t>(next)];
    const bool follows =
        h.PrevNumber == bh.LastNumber &&
        (t.LastRecord == 0 || t.All[static_cast<size_t>(t.LastRecord)].NextNumber == h.Number);
    if (!follows || h.Number <= bh.HighestNumber || h.DateKey == 0 || h.ThreadFirst == 0 ||
        h.ThreadLast != h.DateKey || h.NextNumber != 0 ||
        !InHashChain(t, HeaderKey::kNumber, next) || !InHashChain(t, HeaderKey::kDateKey, next) ||
        !WholeText(s, h))
      return;
    bh.Count += 1;
    bh.HighestNumber = h.Number;
    if (bh.FirstNumber == 0) bh.FirstNumber = h.Number;
    bh.LastNumber = h.Number;
    WriteBaseHeader(s.Base);
    t.Accounted[static_cast<size_t>(next)] = true;
    t.LastRecord = next;
    s.Act(s.Base.Hdr, "message " + std::to_string(h.Number) + " (record " + std::to_string(next) +
                          "), saved in full but not counted, counted in the base header");
  }
}

// A header holding data that the BaseHeader does not count is the remains
// of an append that did not finish when its number lies above the highest
// given, or when it is not a whole message (not in both hash chains, or
// its text not whole; an allocated record never written is such).
std::vector<int32_t> FindUnfinished(const RepairState& s, HeaderTable& t) {
  t.Keep = t.Accounted;
  std::vector<int32_t> unfinished;
  for (int32_t r = 1; r <= t.Count; ++r) {
    if (!t.Holds[static_cast<size_t>(r)] || t.Accounted[static_cast<size_t>(r)]) continue;
    const MessageHeader& h = t.All[static_cast<size_t>(r)];
    const bool whole = InHashChain(t, HeaderKey::kNumber, r) &&
                       InHashChain(t, HeaderKey::kDateKey, r) && WholeText(s, h);
    if (h.Number > s.Base.Header.HighestNumber || !whole) {
      unfinished.push_back(r);
    } else {
      t.Keep[static_cast<size_t>(r)] = true;
    }
  }
  t.RemovedNumbers.clear();
  for (int32_t r : unfinished) t.RemovedNumbers.push_back(t.All[static_cast<size_t>(r)].Number);
  return unfinished;
}

void EndBaseChainAtLastCounted(RepairState& s, HeaderTable& t) {
  if (t.LastRecord == 0) return;
  MessageHeader& last = t.All[static_cast<size_t>(t.LastRecord)];
  const int32_t next = last.NextRecord;
  if ((last.NextNumber != 0 || next != 0) &&
      (next < 1 || next > t.Count || !t.Keep[static_cast<size_t>(next)])) {
    last.NextNumber = 0;
    last.NextRecord = 0;
    t.Write(t.LastRecord);
    s.Act(s.Base.Hdr, "message " + std::to_string(last.Number) + " (record " +
                          std::to_string(t.LastRecord) +
                          "): base chain link to an unfinished message cleared");
  }
}

void UnlinkUnfinished(RepairState& s, HeaderTable& t, const std::vector<int32_t>& unfinished) {
  for (int32_t r : unfinished) {
    UnlinkFromHashChain(t, HeaderKey::kNumber, r);
    UnlinkFromHashChain(t, HeaderKey::kDateKey, r);
    s.Act(s.Base.Hdr, "unfinished message " + std::to_string(t.All[static_cast<size_t>(r)].Number) +
                          " (record " + std::to_string(r) + ") removed");
  }
}

void RepairThreadLinks(RepairState& s, HeaderTable& t) {
  for (int32_t r : RebuildBrokenThreads(t.All, t.Keep)) {
    t.Write(r);
    s.Act(s.Base.Hdr, "message " + std::to_string(t.All[static_cast<size_t>(r)].Number) +
                          " (record " + std::to_string(r) + "): thread links rebuilt");
  }
}

}  // namespace owlgate::repair
