#include "upload/duplicate_reply.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbsdata/message_base.h"
#include "bbsdata/message_save.h"
#include "bbsdata/recent_messages.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

bool IsTagline(const std::string& line) { return line == kQwkTagline || line == kBlueWaveTagline; }

}  // namespace

bool IsDuplicateReply(const MessageHeader& header, const LineList& list) {
  const std::vector<std::string>& lines = list.lines();
  const size_t text_lines = lines.empty() ? 0 : lines.size() - 1;  // without the tagline
  bool duplicate = false;
  WalkRecentMessages(kDuplicateWindow, [&](const MessageHeader& h) {
    if (h.Subject != header.Subject || !EqualsIgnoringCase(h.From, header.From) ||
        !EqualsIgnoringCase(h.To, header.To))
      return true;
    LineList stored;
    ReadMessageText(h.FirstBlock, stored, true);
    std::vector<std::string> text = stored.lines();
    if (!text.empty() && IsTagline(text.back())) text.pop_back();
    duplicate = text.size() == text_lines && std::equal(text.begin(), text.end(), lines.begin());
    return !duplicate;
  });
  return duplicate;
}

int32_t SaveReplyOnce(LineList& list, MessageHeader& header, TakenKeyRun* taken_keys,
                      bool& duplicate) {
  duplicate = false;
  MessageBase& base = Base();
  if (!base.hdr.open || !LockHeader(base.hdr)) return 0;
  // Afresh under the lock: the walk starts at the base's last message now.
  ReadBaseHeader();
  duplicate = IsDuplicateReply(header, list);
  const int32_t record = duplicate ? 0 : SaveMessage(list, header, taken_keys);
  UnlockHeader(base.hdr);
  return record;
}

}  // namespace owlgate
