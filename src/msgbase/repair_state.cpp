// The state the repair passes share; see repair_state.h.
#include "msgbase/repair_state.h"

#include <algorithm>

#include "sharedfile/file_walk.h"

namespace owlgate::repair {

RepairState::RepairState(MessageBase& base, RepairResult& out)
    : Base(base),
      Out(out),
      HdrFreeList(WalkFreeList(base.Hdr)),
      MsgFreeList(WalkFreeList(base.Msg)),
      MbrFreeList(WalkFreeList(base.Mbr)) {}

void RepairState::Act(const SharedFile& f, const std::string& what) {
  Out.Actions.push_back(f.Path + ": " + what);
}

void HeaderTable::Write(int32_t r) const {
  WriteHeaderRecord(*Base, r, All[static_cast<size_t>(r)]);
}

int32_t HeaderTable::RecordOf(int32_t number, int32_t hint, int32_t prev_number) const {
  const auto [lo, hi] = ByNumber.equal_range(number);
  int32_t any = 0;
  for (auto it = lo; it != hi; ++it) {
    if (it->second == hint) return hint;
    if (any == 0 || All[static_cast<size_t>(it->second)].PrevNumber == prev_number)
      any = it->second;
  }
  return any;
}

bool HeaderTable::Kept(int32_t number) const { return KeptRecordOf(number) != 0; }

int32_t HeaderTable::KeptRecordOf(int32_t number) const {
  const auto [lo, hi] = ByNumber.equal_range(number);
  for (auto it = lo; it != hi; ++it)
    if (Keep[static_cast<size_t>(it->second)]) return it->second;
  return 0;
}

bool HeaderTable::Unfinished(int32_t number) const {
  return !Kept(number) &&
         std::find(RemovedNumbers.begin(), RemovedNumbers.end(), number) != RemovedNumbers.end();
}

}  // namespace owlgate::repair
