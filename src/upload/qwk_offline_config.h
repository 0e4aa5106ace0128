// The offline configuration of a QWK reply packet, in the two forms readers
// use:
// - control replies, as DOOR.ID announces them: a reply To OWLGATE with the
//   subject ADD or DROP (letter case aside) joins or leaves the subboard of
//   its conference. It is never posted, whatever its text.
// - TODOOR.EXT in the reply packet (extended-format readers): a line
//   "AREA <n> D" leaves conference n, "AREA <n> a" (or p, g: the reader's
//   ways of wanting an area) joins it. The keyword's letter case does not
//   matter, the flag's does; every other line is ignored.
// A conference number is an entry number of the SubboardTable, as for a
// reply. The requests are gathered while the packet is read and applied
// afterwards, in table order, by the rules of the Blue Wave offline
// configuration (ChangeMembership); for one subboard the last request holds.
#ifndef OWLGATE_UPLOAD_QWK_OFFLINE_CONFIG_H_
#define OWLGATE_UPLOAD_QWK_OFFLINE_CONFIG_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "bbsdata/user_file.h"
#include "door/subboard_table.h"
#include "upload/import_summary.h"

namespace owlgate {

inline constexpr std::string_view kQwkControlName = "OWLGATE";

enum class MembershipRequest : int8_t { kNone, kJoin, kLeave };

class MembershipRequests {
 public:
  // Requests by entry number of `table`, which outlives this.
  explicit MembershipRequests(const SubboardTable& table) : table_(table) {}
  // Numbers outside the table are ignored.
  void Request(int64_t conference, MembershipRequest request);
  bool empty() const { return requested_ == 0; }
  // "Scanning your new configuration..." and each change of `caller`'s
  // memberships, when anything was asked for; nothing otherwise. Each
  // change is counted in `summary`.
  void Apply(const UserRecord& caller, ImportSummary& summary) const;

 private:
  const SubboardTable& table_;
  std::vector<MembershipRequest> by_entry_;  // index = entry number
  int requested_ = 0;
};

// A control reply's request (kNone: an ordinary reply). `to` and `subject`
// as the import read them.
MembershipRequest QwkControlRequest(std::string_view to, std::string_view subject);

// One TODOOR.EXT line (without its line end): the request and conference,
// or kNone.
MembershipRequest ParseToDoorLine(std::string_view line, int64_t& conference);

// Reads TODOOR.EXT from the work directory (a plain regular file; missing
// means nothing) into `requests`.
void ReadToDoorFile(MembershipRequests& requests);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_QWK_OFFLINE_CONFIG_H_
