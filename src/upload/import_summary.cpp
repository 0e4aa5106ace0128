/*
 * Collects the outcome of one reply import and words it in two forms: PostedText and SkippedText
 * give single lines, ShowImportSummary a screen that waits for a key. Posted and Skipped feed the
 * counters, which both forms read. Skip reasons are array indexes into the counters and the text
 * table alike, so the table must keep the order of SkipReason. The limit an import may be given is
 * also read here, from the environment.
 */
#include "upload/import_summary.h"

#include <algorithm>

#include "common/text.h"
#include "platform/console.h"
#include "platform/process.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

// In SkipReason order.
constexpr std::array<std::string_view, kSkipReasonCount> kReasonTexts = {
    "not from you",
    "unknown area",
    "no access",
    "no posting right",
    "private (not supported here)",
    "text file missing",
    "could not be saved",
    "duplicate, posted before",
};

// Subboard names are at most 8 characters.
constexpr uint8_t kNameColumn = 10;

// Only 1 takes the singular; 0 gives "0 replies".
std::string Replies(int n) { return IntToStr(n) + (n == 1 ? " reply" : " replies"); }

}  // namespace

int ConfiguredReplyLimit() {
  std::string value;
  // An unset or empty variable means the default and brings no operator message.
  if (!platform::GetEnv("OWLGATE_MAX_REPLIES", value) || value.empty()) return kMaxRepliesPerUpload;
  int n = 0;
  // The ceiling has seven digits, so longer values are refused unread. This also bounds n at
  // 9999999, well within an int. Leading zeros count towards the length: "0000005" gives 5, while
  // "00000005" is refused.
  bool whole = value.size() <= 7;
  for (const char c : value) {
    // One character that is not a digit spoils the whole value, so "-5", " 5" and "5x" all fall
    // back to the default; n stops growing from there on.
    if (c < '0' || c > '9') whole = false;
    if (whole) n = n * 10 + (c - '0');
  }
  if (whole && n >= 1 && n <= kMaxRepliesLimitCeiling) return n;
  platform::OperatorMessage("owlgate: OWLGATE_MAX_REPLIES must be 1 to " +
                            IntToStr(kMaxRepliesLimitCeiling) + "; using " +
                            IntToStr(kMaxRepliesPerUpload));
  return kMaxRepliesPerUpload;
}

// The reason must be a real one: kCount would index one past the end of the table.
std::string_view SkipReasonText(SkipReason reason) {
  return kReasonTexts[static_cast<size_t>(reason)];
}

void ImportSummary::Posted(std::string_view subboard) {
  ++posted_total_;
  auto it = std::find_if(by_subboard_.begin(), by_subboard_.end(),
                         [&](const auto& entry) { return entry.first == subboard; });
  // A subboard's first reply appends its entry with a count of 1, which keeps the list in order of
  // first posting. The total rises in the same call, so it always equals the sum of the entries.
  if (it == by_subboard_.end()) {
    by_subboard_.emplace_back(std::string(subboard), 1);
  } else {
    ++it->second;
  }
}

void ImportSummary::Skipped(SkipReason reason) { ++skipped_[static_cast<size_t>(reason)]; }

int ImportSummary::skipped_total() const {
  int total = 0;
  for (int n : skipped_) total += n;
  return total;
}

int ImportSummary::posted(std::string_view subboard) const {
  for (const auto& [name, n] : by_subboard_)
    if (name == subboard) return n;
  // A subboard without an entry has had nothing posted.
  return 0;
}

std::string ImportSummary::PostedText() const {
  if (posted_total_ == 0) return "Posted no replies";
  std::string text = "Posted " + Replies(posted_total_) + ":";
  // The index can choose the separator here because each entry has a count of at least 1 and none
  // is left out.
  for (size_t i = 0; i < by_subboard_.size(); ++i)
    text += (i == 0 ? " " : ", ") + by_subboard_[i].first + " " + IntToStr(by_subboard_[i].second);
  return text;
}

std::string ImportSummary::SkippedText() const {
  const int total = skipped_total();
  std::string text = total == 0 ? "No replies were skipped" : "Skipped " + Replies(total) + ":";
  bool first = true;
  for (size_t i = 0; i < kSkipReasonCount; ++i) {
    // Reasons with a zero count are left out, so the first one printed may have a higher index.
    // That is why a flag, not the index, chooses between the blank and the comma.
    if (skipped_[i] == 0) continue;
    text += (first ? " " : ", ") + IntToStr(skipped_[i]) + " " + std::string(kReasonTexts[i]);
    first = false;
  }
  // The stop notes are added even when nothing was skipped, after "No replies were skipped".
  if (stopped_at_limit_) text += "; stopped at the limit of " + IntToStr(limit_);
  if (stopped_at_failure())
    text += "; stopped at a reply that could not be saved (" + stopped_at_failure_ + ")";
  return text;
}

void ShowImportSummary(const ImportSummary& summary) {
  PrintLine("");
  SetColor(kYellow);
  PrintLine(" Upload summary");
  SetColor(kLightGreen);
  // The count starts at a fixed column: a name of eight characters is followed by two blanks.
  for (const auto& [name, n] : summary.posted_by_subboard())
    PrintLine("   " + PadRight(name, kNameColumn, ' ') + IntToStr(n) + " posted");
  SetColor(kWhite);
  const int posted = summary.posted_total();
  PrintLine(posted == 0 ? "   No replies posted." : "   " + Replies(posted) + " posted.");
  SetColor(kLightRed);
  for (size_t i = 0; i < kSkipReasonCount; ++i) {
    const int n = summary.skipped(static_cast<SkipReason>(i));
    if (n > 0) PrintLine("   " + IntToStr(n) + " skipped: " + std::string(kReasonTexts[i]));
  }
  // Shown as soon as one subboard was joined or left, and then with both counts, even if one is 0.
  if (summary.joined() + summary.left() > 0) {
    SetColor(kLightCyan);
    PrintLine("   Subboards joined: " + IntToStr(summary.joined()) +
              ", left: " + IntToStr(summary.left()));
  }
  if (summary.stopped_at_limit()) {
    SetColor(kYellow);
    PrintLine("   Stopped at " + IntToStr(summary.limit()) +
              " posted replies, the most one upload may post;");
    PrintLine("   the rest of the packet was not read.");
  }
  if (summary.stopped_at_failure()) {
    SetColor(kYellow);
    PrintLine("   Stopped at a reply that could not be saved: " + summary.failure() + ".");
    PrintLine("   The replies before it are posted, and they are not posted twice");
    PrintLine("   when the packet is uploaded again later.");
  }
  PrintLine("");
  SetColor(kWhite);
  Print(" Press any key...");
  WaitForAnyKey();
  PrintLine("");
}

}  // namespace owlgate
