// The two hash indexes of a .HDR file: by message number (table A, link at
// header offset 9) and by DateKey (table B, link at 13). Chains are kept in
// strictly descending key order so a search stops once it passes its key.
#include "msgbase/message_index.h"

#include <cstdint>

#include "msgbase/message_base.h"
#include "sharedfile/file_locks.h"
#include "sharedfile/shared_file.h"

namespace owlgate {
namespace {

int32_t KeyOf(const MessageHeader& h, HeaderKey by) {
  return by == HeaderKey::kNumber ? h.Number : h.DateKey;
}
int32_t LinkOf(const MessageHeader& h, HeaderKey by) {
  return by == HeaderKey::kNumber ? h.NumberLink : h.DateKeyLink;
}
void SetLink(MessageHeader& h, HeaderKey by, int32_t r) {
  (by == HeaderKey::kNumber ? h.NumberLink : h.DateKeyLink) = r;
}

enum class ChainInsert { kInserted, kDuplicate };

// Enters H (to be stored at r) into the chain `by`, before the first header
// with a smaller key. On a duplicate nothing has been written.
ChainInsert InsertIntoChain(MessageBase& base, HeaderKey by, int32_t r, MessageHeader& h) {
  const int32_t key = KeyOf(h, by);
  const int slot = HashSlot(key);
  const int32_t head = ReadHashEntry(base, by, slot);
  const int32_t records = HeaderRecordCount(base);
  int32_t prev = 0;
  int32_t cur = head;
  bool before_smaller = false;
  for (int32_t steps = 0; Followable(cur, records) && cur != r && steps < records; ++steps) {
    MessageHeader t;
    ReadHeaderRecord(base, cur, t);
    const int32_t tkey = KeyOf(t, by);
    if (tkey == key) return ChainInsert::kDuplicate;
    if (tkey < key) {
      before_smaller = true;
      break;
    }
    prev = cur;
    cur = LinkOf(t, by);
  }
  // H goes in front of the first smaller header, or ends the chain. A
  // damaged tail (a link outside the file, a loop, H's own record) is
  // dropped by ending the chain at H.
  if (!before_smaller) cur = 0;
  SetLink(h, by, cur);
  WriteHeaderRecord(base, r, h);
  if (prev == 0) {
    WriteHashEntry(base, by, slot, r);
  } else {
    MessageHeader p;
    ReadHeaderRecord(base, prev, p);
    SetLink(p, by, r);
    WriteHeaderRecord(base, prev, p);
  }
  return ChainInsert::kInserted;
}

}  // namespace

int32_t FindMessageHeader(MessageBase& base, HeaderKey by, int32_t key, MessageHeader& header) {
  if (!base.Hdr.Open) return 0;
  int32_t cur = ReadHashEntry(base, by, HashSlot(key));
  if (cur == 0) return 0;
  const int32_t records = HeaderRecordCount(base);
  for (int32_t steps = 0; Followable(cur, records) && steps < records; ++steps) {
    ReadHeaderRecord(base, cur, header);
    const int32_t k = KeyOf(header, by);
    if (k == key) return cur;
    if (k < key) return 0;
    cur = LinkOf(header, by);
  }
  return 0;
}

namespace {

// The key below `key`, wrapping from the lowest to the highest: only a
// damaged base holds a taken key at INT32_MIN, and the search still ends
// since it steps over at most one key per header record.
int32_t KeyBelow(int32_t key) { return key == INT32_MIN ? INT32_MAX : key - 1; }

}  // namespace

void TakenKeyRun::Add(int32_t key) {
  if (High >= Low && key >= Low && key <= High) return;
  if (High >= Low && Low != INT32_MIN && key == Low - 1) {
    Low = key;
  } else if (High >= Low && High != INT32_MAX && key == High + 1) {
    High = key;
  } else {
    Low = key;
    High = key;
  }
}

int32_t InsertHeader(MessageBase& base, int32_t record, MessageHeader& header, TakenKeyRun* run) {
  SharedFile& hdr = base.Hdr;
  if (!hdr.Open) return 0;
  const HeaderLock lock(hdr);
  if (!lock.held()) return 0;
  if (record == 0) record = AllocateRecord(hdr);
  // The record is written by the chain insertion; a record taken from the
  // free list keeps the status byte the header gives it.
  bool changed = false;
  while (InsertIntoChain(base, HeaderKey::kNumber, record, header) == ChainInsert::kDuplicate) {
    if (header.Number == INT32_MAX) {
      // A damaged base already holds the highest number there is: the
      // message cannot be numbered. Nothing of it is in a chain yet.
      FreeRecord(hdr, record);
      UnlockHeader(hdr);
      return 0;
    }
    ++header.Number;
    changed = true;
  }
  while (InsertIntoChain(base, HeaderKey::kDateKey, record, header) == ChainInsert::kDuplicate) {
    if (run != nullptr) {
      run->Add(header.DateKey);
      header.DateKey = KeyBelow(run->Low);
    } else {
      header.DateKey = KeyBelow(header.DateKey);
    }
    changed = true;
  }
  if (run != nullptr) run->Add(header.DateKey);
  if (changed) WriteHeaderRecord(base, record, header);
  return record;
}

}  // namespace owlgate
