// What the passes of a message base repair share (base_repair.h): the base
// and the report, the free lists as the repair found them, and the header
// records read once into memory.
#ifndef OWLGATE_MSGBASE_REPAIR_STATE_H_
#define OWLGATE_MSGBASE_REPAIR_STATE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "msgbase/base_repair.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"

namespace owlgate::repair {

// The base under repair, locked. The free lists are walked before any pass
// writes: entry r is true when record r was on that file's list.
struct RepairState {
  RepairState(MessageBase& base, RepairResult& out);

  // Reports one change as "<file>: <what>".
  void Act(const SharedFile& f, const std::string& what);

  MessageBase& Base;
  RepairResult& Out;
  std::vector<bool> HdrFreeList, MsgFreeList, MbrFreeList;
};

// Every .HDR record, indexed by record number (entry 0 unused), and what
// the passes decided about each.
struct HeaderTable {
  MessageBase* Base = nullptr;               // the base they were read from
  int32_t Count = 0;                         // records in the .HDR file
  std::vector<MessageHeader> All;            // as read, then as repaired
  std::vector<bool> Holds;                   // not free and not on the free list
  std::multimap<int32_t, int32_t> ByNumber;  // number -> records holding it
  std::vector<bool> Accounted;               // on the base chain the BaseHeader counts
  std::vector<bool> Keep;                    // messages the repaired base keeps
  std::vector<int32_t> RemovedNumbers;       // numbers of the unfinished messages
  int32_t LastRecord = 0;                    // the last counted message, 0 if unknown

  // Writes record r back from All.
  void Write(int32_t r) const;

  // The record holding message `number`; among several, the one `hint`
  // names, else the one whose predecessor is `prev_number`.
  int32_t RecordOf(int32_t number, int32_t hint, int32_t prev_number) const;

  // Whether a kept message carries `number`, and its record (0 if none).
  bool Kept(int32_t number) const;
  int32_t KeptRecordOf(int32_t number) const;

  // A number that only an unfinished (removed) message carries.
  bool Unfinished(int32_t number) const;
};

}  // namespace owlgate::repair

#endif  // OWLGATE_MSGBASE_REPAIR_STATE_H_
