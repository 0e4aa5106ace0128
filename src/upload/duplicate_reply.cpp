/*
 * Saves a reply unless a recent message of the same subboard already carries it. SaveReplyOnce
 * takes the header lock, rereads the base header, lets the window search for a match and only then
 * saves and records the new message. The window is a queue of message numbers and names, newest
 * first, which Refresh extends from the base before each search. That order matters: the front
 * entry is what tells Refresh how far it has already read.
 */
#include "upload/duplicate_reply.h"

#include <algorithm>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_save.h"
#include "msgbase/message_text.h"
#include "msgbase/recent_messages.h"
#include "sharedfile/file_locks.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

// Either tagline counts, so a reply first posted from one packet format is recognised when it
// comes again in the other.
bool IsTagline(const std::string& line) { return line == kQwkTagline || line == kBlueWaveTagline; }

}  // namespace

void DuplicateWindow::Refresh(MessageBase& base) {
  const int32_t held = newest_first_.empty() ? 0 : newest_first_.front().Number;
  // Numbers only grow: the base's last one still the newest held means
  // nothing was saved since.
  if (held != 0 && base.Header.LastNumber == held) return;
  std::vector<Entry> fresh;
  bool joined = held == 0;
  WalkRecentMessages(base, kDuplicateWindow, [&](const MessageHeader& h) {
    // The walk runs from the newest message down to the first number not above the held one. With
    // 120 held, meeting 123, 122, 121, 120 gives three fresh entries that join on; meeting 119
    // instead means 120 is gone.
    if (held != 0 && h.Number <= held) {
      joined = h.Number == held;
      return false;
    }
    fresh.push_back({h.Number, h.From, h.To, h.Subject});
    return true;
  });
  if (static_cast<int>(fresh.size()) >= kDuplicateWindow) {
    // A whole window of new messages: nothing held is among the newest.
    newest_first_.clear();
    // Keeps the block below from discarding these entries and reading the same headers again.
    joined = true;
  }
  // The second call finds an empty window, so joined starts true there and the recursion goes one
  // level deep at most.
  if (!joined) {
    newest_first_.clear();
    Refresh(base);
    return;
  }
  // The fresh entries are newest first as well, so putting them in front keeps the order, and the
  // cut removes the oldest.
  newest_first_.insert(newest_first_.begin(), fresh.begin(), fresh.end());
  if (newest_first_.size() > static_cast<size_t>(kDuplicateWindow))
    newest_first_.resize(static_cast<size_t>(kDuplicateWindow));
}

bool DuplicateWindow::HoldsDuplicate(MessageBase& base, const MessageHeader& header,
                                     const LineList& list) {
  Refresh(base);
  const std::vector<std::string>& lines = list.lines();
  const size_t text_lines = lines.empty() ? 0 : lines.size() - 1;  // without the tagline
  for (const Entry& e : newest_first_) {
    if (e.Subject != header.Subject || !EqualsIgnoringCase(e.From, header.From) ||
        !EqualsIgnoringCase(e.To, header.To))
      continue;
    // Still the message the window saw (the BBS may have deleted it).
    MessageHeader h;
    if (FindMessageHeader(base, HeaderKey::kNumber, e.Number, h) == 0 || h.Subject != e.Subject ||
        h.From != e.From || h.To != e.To)
      continue;
    LineList stored;
    ReadMessageText(base, h.FirstBlock, stored, true);
    std::vector<std::string> text = stored.lines();
    // A stored message loses its last line only if that is a known tagline, whereas the reply's
    // last line is always left out.
    if (!text.empty() && IsTagline(text.back())) text.pop_back();
    // The sizes are compared first because std::equal reads as many reply lines as the stored text
    // has.
    if (text.size() == text_lines && std::equal(text.begin(), text.end(), lines.begin()))
      return true;
  }
  return false;
}

void DuplicateWindow::Add(const MessageHeader& saved) {
  newest_first_.push_front({saved.Number, saved.From, saved.To, saved.Subject});
  if (newest_first_.size() > static_cast<size_t>(kDuplicateWindow)) newest_first_.pop_back();
}

int32_t SaveReplyOnce(MessageBase& base, LineList& list, MessageHeader& header,
                      TakenKeyRun* taken_keys, DuplicateWindow& window, bool& duplicate) {
  // Cleared before the early returns, so a 0 from a closed base or a lock not obtained is not
  // taken for a duplicate.
  duplicate = false;
  if (!base.Hdr.Open) return 0;
  const HeaderLock lock(base.Hdr);
  if (!lock.held()) return 0;
  // Afresh under the lock: the window is brought up to the last message now.
  ReadBaseHeader(base);
  duplicate = window.HoldsDuplicate(base, header, list);
  if (duplicate) return 0;
  const int32_t record = SaveMessage(base, list, header, taken_keys);
  // Only a saved reply enters the window; otherwise a failed save would stand at its front as the
  // newest message.
  if (record != 0) window.Add(header);
  return record;
}

}  // namespace owlgate
