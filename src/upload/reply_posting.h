// Posting one imported reply: the rules both reply formats share.
//
// A reply goes into a subboard only when the subboard is in the directory
// under exactly the reply's name for it, the caller may use it
// (CanAccessSubboard) and may post in it (CanPostSubboard: posting is a
// right of its own, not implied by reading), and the reply's From is the
// caller's own name (letter case aside). Anything else is skipped silently.
#ifndef OWLGATE_UPLOAD_REPLY_POSTING_H_
#define OWLGATE_UPLOAD_REPLY_POSTING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/line_list.h"
#include "bbsdata/message_header.h"

namespace owlgate {

// The checks above, without opening anything.
bool MayPostReply(std::string_view subboard, std::string_view from);
// Opens the subboard's base with all three files and checks the rights
// again with what the open read from its BaseHeader. False (base closed)
// when it cannot be opened or the rights no longer hold.
bool OpenReplyBase(std::string_view subboard);

// A zero header with From and To (cut to 25), Subject (cut to 40) and the
// time bytes of now; the caller sets the date bytes.
MessageHeader NewReplyHeader(std::string_view from, std::string_view to, std::string_view subject);
// The text lines (already within kReplyTextLineCap) and then `tagline`.
void FillReplyLines(LineList& list, const std::vector<std::string>& text, std::string_view tagline);
// SaveMessage into the open base (its result is not used), then the list is
// freed and the base closed.
void SaveReplyAndClose(LineList& list, MessageHeader& header);

// Counts private replies skipped during one import and tells the caller.
class PrivateReplyNotice {
 public:
  void Count() { ++skipped_; }
  int skipped() const { return skipped_; }
  // "Private replies are not supported here; N not posted." when any were
  // skipped; nothing otherwise.
  void Show() const;

 private:
  int skipped_ = 0;
};

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_POSTING_H_
