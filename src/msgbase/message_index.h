// Finding and entering message headers through a base's two hash chains
// (by message number, table A; by DateKey, table B) of a base's .HDR.
#ifndef OWLGATE_MSGBASE_MESSAGE_INDEX_H_
#define OWLGATE_MSGBASE_MESSAGE_INDEX_H_

#include <cstdint>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"

namespace owlgate {

// The header whose number (HeaderKey::kNumber) or DateKey
// (HeaderKey::kDateKey) is `key`: its record number with `header` filled,
// or 0 when there is none.
int32_t FindMessageHeader(MessageBase& base, HeaderKey by, int32_t key, MessageHeader& header);

// DateKeys of one base known to be taken: every key from `low` to `high`
// (empty while high < low). Carried from one save to the next, it lets the
// search for a free key step over the keys the earlier saves took, one
// chain walk instead of one per taken key, with the key the one-by-one
// search would give. A key freed meanwhile by another node is only skipped;
// every key is still checked against its chain.
struct TakenKeyRun {
  int32_t Low = 0;
  int32_t High = -1;
  // Notes `key` as taken: it extends the run when it touches it, else it
  // starts a new one.
  void Add(int32_t key);
};

// Enters `header` into both hash chains at record `record` (0: allocate
// one). A message number already present is raised by 1 until free; a
// DateKey already present is lowered by 1 until free, past the whole of
// `run` at once when the key lies in it (`run` then holds the stored key
// too). Returns the record. REQUIRES the .HDR lock held.
int32_t InsertHeader(MessageBase& base, int32_t record, MessageHeader& header,
                     TakenKeyRun* run = nullptr);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_MESSAGE_INDEX_H_
