// owlgate-bbs list: one line per message of one subboard, in thread order
// (each thread from its root, replies under the message they answer,
// indented by their depth), so a thread can be checked at a glance.
//
// A line: message number, the message's own date and time, From, To,
// the number of the message it replies to ("-" none, "?" a DateKey the base
// does not hold), its reply count, and the subject indented two blanks per
// level. Threads come in the order of their roots' numbers, each walked by
// its ThreadNext links; a message those walks do not reach (broken links,
// which `check` reports) follows at the end, still indented by depth.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "msgbase/message_base.h"
#include "platform/console.h"
#include "terminal/cp437_utf8.h"
#include "tools/bbs/bbs_tool.h"

namespace owlgate::bbstool {
namespace {

constexpr size_t kNameColumn = 25;

std::vector<MessageHeader> HeadersByNumber(MessageBase& base) {
  std::vector<MessageHeader> out;
  const int32_t n = HeaderRecordCount(base);
  for (int32_t r = 1; r <= n; ++r) {
    MessageHeader h;
    ReadHeaderRecord(base, r, h);
    if (h.Status != kRecordStatusFree) out.push_back(h);
  }
  std::stable_sort(out.begin(), out.end(), [](const MessageHeader& a, const MessageHeader& b) {
    return a.Number < b.Number;
  });
  return out;
}

// Code page 437 text as UTF-8, padded to `width` characters.
std::string Column(const std::string& stored, size_t width) {
  std::string padded = stored;
  if (padded.size() < width) padded.resize(width, ' ');
  return Cp437ToUtf8(padded);
}

class ThreadList {
 public:
  explicit ThreadList(std::vector<MessageHeader> all) : all_(std::move(all)) {
    for (size_t i = 0; i < all_.size(); ++i) by_key_.emplace(all_[i].DateKey, i);
  }

  void Print() {
    std::printf("%6s  %-14s  %-25s  %-25s  %6s  %7s  %s\n", "Number", "Date", "From", "To",
                "Re", "Replies", "Subject");
    printed_.assign(all_.size(), false);
    for (size_t i = 0; i < all_.size(); ++i) {
      if (printed_[i] || Parent(i) >= 0) continue;
      // The root, then its thread by the ThreadNext links.
      for (long cur = static_cast<long>(i); cur >= 0 && !printed_[static_cast<size_t>(cur)];) {
        PrintLine(static_cast<size_t>(cur));
        const int32_t next = all_[static_cast<size_t>(cur)].ThreadNext;
        cur = next == 0 ? -1 : Find(next);
      }
    }
    for (size_t i = 0; i < all_.size(); ++i)
      if (!printed_[i]) PrintLine(i);
  }

 private:
  long Find(int32_t date_key) const {
    const auto it = by_key_.find(date_key);
    return it == by_key_.end() ? -1 : static_cast<long>(it->second);
  }
  // The message message `i` replies to; -1 for none or one not in the base.
  long Parent(size_t i) const { return all_[i].ReplyTo == 0 ? -1 : Find(all_[i].ReplyTo); }

  // Replies above the root, as ReplyTo gives them; a loop stops at the
  // number of messages.
  size_t Depth(size_t i) const {
    size_t depth = 0;
    for (long p = Parent(i); p >= 0 && depth < all_.size(); p = Parent(static_cast<size_t>(p)))
      ++depth;
    return depth;
  }

  void PrintLine(size_t i) {
    printed_[i] = true;
    const MessageHeader& h = all_[i];
    char date[32];
    std::snprintf(date, sizeof date, "%02u-%02u-%02u %02u:%02u", h.Month % 100u, h.Day % 100u,
                  h.Year % 100u, h.Hour % 100u, h.Minute % 100u);
    std::string re = "-";
    if (h.ReplyTo != 0) {
      const long p = Parent(i);
      re = p < 0 ? "?" : std::to_string(all_[static_cast<size_t>(p)].Number);
    }
    const std::string line = std::to_string(h.Number);
    std::printf("%6s  %-14s  %s  %s  %6s  %7d  %s%s\n", line.c_str(), date,
                Column(h.From, kNameColumn).c_str(), Column(h.To, kNameColumn).c_str(),
                re.c_str(), static_cast<int>(h.ReplyCount), std::string(2 * Depth(i), ' ').c_str(),
                Cp437ToUtf8(h.Subject).c_str());
  }

  std::vector<MessageHeader> all_;
  std::map<int32_t, size_t> by_key_;
  std::vector<bool> printed_;
};

}  // namespace

int RunList(const std::vector<std::string>& words) {
  Arguments a;
  std::string error;
  if (!ParseArguments(words, {}, a, error) || a.Positional.size() != 2 || !a.Flags.empty() ||
      !a.Options.empty()) {
    platform::OperatorMessage("usage: owlgate-bbs list DIR SUBBOARD");
    return 2;
  }
  MessageBase base;
  const std::string name =
      OpenSubboardBaseIn(base, "list", a.Positional[0], a.Positional[1], kBasePartHeaders);
  if (name.empty()) return 1;
  std::vector<MessageHeader> all = HeadersByNumber(base);
  std::printf("Subboard %s: %zu messages, in thread order\n", name.c_str(), all.size());
  ThreadList(std::move(all)).Print();
  return 0;
}

}  // namespace owlgate::bbstool
