// What one reply import did, told to the caller before the menu returns and
// written to the log: the replies posted per subboard and the replies
// skipped per reason.
//
// Every reply an import reads ends in exactly one outcome: Posted (only
// after SaveMessage stored it) or Skipped with one reason, except a QWK
// control reply of the caller's, which is a membership request; the
// memberships the offline configuration changed are counted apart. A reason is an
// entry of SkipReason and one text in import_summary.cpp's table; adding a
// reason is adding both.
#ifndef OWLGATE_UPLOAD_IMPORT_SUMMARY_H_
#define OWLGATE_UPLOAD_IMPORT_SUMMARY_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace owlgate {

enum class SkipReason {
  kNotFromCaller,   // From is not the caller's name
  kUnknownArea,     // the conference or area tag names no subboard offered here
  kNoAccess,        // the caller may not use the subboard
  kNoPostingRight,  // the caller may read the subboard but not post in it
  kPrivate,         // not a public message (private, to the sysop, password)
  kMissingText,     // a Blue Wave record whose text file is not in the packet
  kNotSaved,        // the base could not be opened or written (locks, files)
  kDuplicate,       // the subboard holds this reply already (duplicate_reply.h)
  kCount            // number of reasons; not a reason
};

inline constexpr size_t kSkipReasonCount = static_cast<size_t>(SkipReason::kCount);

// The most replies one upload posts unless the sysop sets another bound;
// the import stops reading there.
inline constexpr int kMaxRepliesPerUpload = 1000;
inline constexpr int kMaxRepliesLimitCeiling = 1000000;

// The bound for this run: OWLGATE_MAX_REPLIES when it is a whole number from
// 1 to kMaxRepliesLimitCeiling, else kMaxRepliesPerUpload (a malformed value
// gets one operator line first). The environment is the sysop's: a caller
// cannot set it.
int ConfiguredReplyLimit();

// The reason's text as the summary and the log show it ("not from you").
std::string_view SkipReasonText(SkipReason reason);

class ImportSummary {
 public:
  explicit ImportSummary(int limit = kMaxRepliesPerUpload) : limit_(limit) {}

  void Posted(std::string_view subboard);
  void Skipped(SkipReason reason);
  // The offline configuration joined (true) or left a subboard.
  void MembershipChanged(bool joined) { ++(joined ? joined_ : left_); }
  // The import stopped at the limit with replies left unread.
  void StoppedAtLimit() { stopped_at_limit_ = true; }
  // The import stopped at a reply that could not be saved for a file error
  // (`why`: "disk full", ...); a full disk does not get better, so no later
  // reply is read. Every reply posted before it stays posted.
  void StoppedAtFailure(std::string why) { stopped_at_failure_ = std::move(why); }

  // True once `limit` replies are posted.
  bool Full() const { return posted_total_ >= limit_; }
  int limit() const { return limit_; }
  int posted_total() const { return posted_total_; }
  int skipped_total() const;
  int posted(std::string_view subboard) const;
  int skipped(SkipReason reason) const { return skipped_[static_cast<size_t>(reason)]; }
  bool stopped_at_limit() const { return stopped_at_limit_; }
  bool stopped_at_failure() const { return !stopped_at_failure_.empty(); }
  const std::string& failure() const { return stopped_at_failure_; }
  int joined() const { return joined_; }
  int left() const { return left_; }
  // Subboards in the order of their first posted reply, with their counts.
  const std::vector<std::pair<std::string, int>>& posted_by_subboard() const {
    return by_subboard_;
  }

  // "Posted 3 replies: GENERAL 2, TECH 1" / "Posted no replies".
  std::string PostedText() const;
  // "Skipped 2 replies: 1 not from you, 1 private" / "No replies were skipped",
  // with "; stopped at the limit of 1000" when the import stopped there, or
  // "; stopped at a reply that could not be saved (disk full)".
  std::string SkippedText() const;

 private:
  std::vector<std::pair<std::string, int>> by_subboard_;
  std::array<int, kSkipReasonCount> skipped_{};
  int limit_;
  int posted_total_ = 0;
  bool stopped_at_limit_ = false;
  std::string stopped_at_failure_;  // why; empty: not stopped so
  int joined_ = 0;
  int left_ = 0;
};

// The summary screen (ANSI and plain alike through SetColor), then
// "Press any key..." and a key.
void ShowImportSummary(const ImportSummary& summary);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_IMPORT_SUMMARY_H_
