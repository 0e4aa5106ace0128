#include "upload/qwk_offline_config.h"

#include <string>

#include "common/text.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "platform/file.h"
#include "upload/offline_config.h"
#include "upload/reply_files.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

// TODOOR.EXT lines are short; a longer one is no request and is skipped.
constexpr size_t kToDoorLineMax = 255;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The next blank-separated word of `s`, taken off it.
std::string_view NextWord(std::string_view& s) {
  s = Trimmed(s);
  const size_t end = s.find(' ');
  const std::string_view word = s.substr(0, end);
  // Without a further blank the word is all of `s`, and the emptied `s` makes the next call return
  // an empty word.
  s = end == std::string_view::npos ? std::string_view() : s.substr(end);
  return word;
}

}  // namespace

void MembershipRequests::Request(int64_t conference, MembershipRequest request) {
  const int count = table_.Count();
  if (request == MembershipRequest::kNone || conference < 1 || conference > count) return;
  // One slot more than the table has entries, so an entry number is the index and slot 0 stays
  // unused. Resizing again keeps earlier requests.
  by_entry_.resize(static_cast<size_t>(count) + 1, MembershipRequest::kNone);
  by_entry_[static_cast<size_t>(conference)] = request;
  ++requested_;
}

void MembershipRequests::Apply(const UserRecord& caller, ImportSummary& summary) const {
  if (empty()) return;
  ShowScanningNewConfiguration();
  const SubboardTable& table = table_;
  for (int k = 1; k <= table.Count() && static_cast<size_t>(k) < by_entry_.size(); ++k) {
    const MembershipRequest r = by_entry_[static_cast<size_t>(k)];
    if (r == MembershipRequest::kNone) continue;
    ChangeMembership(caller, table.Entry(k).Name, r == MembershipRequest::kJoin, &summary);
  }
}

MembershipRequest QwkControlRequest(std::string_view to, std::string_view subject) {
  if (!EqualsIgnoringCase(Trimmed(to), kQwkControlName)) return MembershipRequest::kNone;
  const std::string_view s = Trimmed(subject);
  if (EqualsIgnoringCase(s, "ADD")) return MembershipRequest::kJoin;
  if (EqualsIgnoringCase(s, "DROP")) return MembershipRequest::kLeave;
  return MembershipRequest::kNone;
}

MembershipRequest ParseToDoorLine(std::string_view line, int64_t& conference) {
  std::string_view rest = line;
  if (!EqualsIgnoringCase(NextWord(rest), "AREA")) return MembershipRequest::kNone;
  const std::string_view number = NextWord(rest);
  const std::string_view flags = NextWord(rest);
  // At most nine digits, so n stays within 999999999 and cannot overflow. A fourth word makes the
  // line no request.
  if (number.empty() || number.size() > 9 || flags.empty() || !Trimmed(rest).empty())
    return MembershipRequest::kNone;
  int64_t n = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return MembershipRequest::kNone;
    n = n * 10 + (c - '0');
  }
  conference = n;
  // Tested before the joining flags, so "AREA 5 aD" leaves conference 5.
  if (flags.find('D') != std::string_view::npos) return MembershipRequest::kLeave;
  if (flags.find_first_of("apg") != std::string_view::npos) return MembershipRequest::kJoin;
  return MembershipRequest::kNone;
}

void ReadToDoorFile(MembershipRequests& requests) {
  platform::DosFile file;
  if (!OpenPlainFile(Config().WorkDir, "TODOOR.EXT", file)) return;
  ForEachTextLine(file, kToDoorLineMax, [&](std::string_view line) {
    int64_t conference = 0;
    const MembershipRequest request = ParseToDoorLine(line, conference);
    // Lines that ask for nothing arrive as kNone, which Request drops.
    requests.Request(conference, request);
  });
}

}  // namespace owlgate
