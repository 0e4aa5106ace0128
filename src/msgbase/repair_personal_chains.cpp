// Repair of the personal chains; see repair_personal_chains.h.
#include "msgbase/repair_personal_chains.h"

#include <algorithm>
#include <string>

#include "bbsdata/members.h"

namespace owlgate::repair {

void RepairPersonalChains(RepairState& s, HeaderTable& t, const std::vector<int32_t>& members) {
  SharedFile& mbr = s.Base.Mbr;
  std::vector<uint8_t> rec(std::max<size_t>(mbr.RecordSize, kMemberRecordSize), 0);
  for (int32_t q : members) {
    ReadRecord(mbr, q, rec);
    MemberRecord m = DecodeMemberRecord(rec);
    const bool names_unfinished = (m.FirstPersonal != 0 && t.Unfinished(m.FirstPersonal)) ||
                                  (m.LastPersonal != 0 && t.Unfinished(m.LastPersonal));
    int32_t prev = 0;
    int32_t number = m.FirstPersonal;
    std::vector<bool> seen(static_cast<size_t>(t.Count) + 1, false);
    while (number != 0 && t.Kept(number)) {
      const int32_t r = t.KeptRecordOf(number);
      if (seen[static_cast<size_t>(r)]) break;
      seen[static_cast<size_t>(r)] = true;
      prev = r;
      number = t.All[static_cast<size_t>(r)].RecipientNext;
    }
    const bool chain_runs_on = number != 0 && t.Unfinished(number);
    if (!names_unfinished && !chain_runs_on) continue;
    if (prev != 0 && chain_runs_on) {
      MessageHeader& p = t.All[static_cast<size_t>(prev)];
      p.RecipientNext = 0;
      p.RecipientNextRecord = 0;
      t.Write(prev);
    }
    const int32_t last = prev != 0 ? t.All[static_cast<size_t>(prev)].Number : 0;
    if (m.LastPersonal != last || (last == 0 && m.FirstPersonal != 0)) {
      m.LastPersonal = last;
      if (last == 0) m.FirstPersonal = 0;
      EncodeMemberRecord(m, rec);
      WriteRecord(mbr, q, rec);
    }
    s.Act(mbr, "member " + m.Name + " (record " + std::to_string(q) +
                   "): personal chain set back to end at message " + std::to_string(last));
  }
}

}  // namespace owlgate::repair
