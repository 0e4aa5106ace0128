// A reply uploaded again (a retried upload, a packet left in the upload
// directory) is not posted a second time.
//
// A reply is a duplicate when one of the newest kDuplicateWindow messages of
// its subboard is from the same sender, to the same recipient (both letter
// case aside, so messages posted before names kept their stored case
// count), with the same subject and the same text before the tagline. Only
// headers are read while looking; a message's text is read only when its
// sender, recipient and subject all match.
#ifndef OWLGATE_UPLOAD_DUPLICATE_REPLY_H_
#define OWLGATE_UPLOAD_DUPLICATE_REPLY_H_

#include <cstdint>

#include "bbsdata/line_list.h"
#include "bbsdata/message_base.h"
#include "bbsdata/message_header.h"

namespace owlgate {

inline constexpr int kDuplicateWindow = 500;

// Whether the open base holds a duplicate of the reply `header` / `list`
// (its text lines, then its tagline as the last line).
bool IsDuplicateReply(const MessageHeader& header, const LineList& list);

// SaveMessage, unless the reply is a duplicate; the search and the save run
// under one .HDR lock, so two nodes importing the same packet at once post
// it once; `taken_keys` goes to SaveMessage. The record saved, or 0 with `duplicate` telling
// whether that was the reason (else a lock failed and nothing was saved).
int32_t SaveReplyOnce(LineList& list, MessageHeader& header, TakenKeyRun* taken_keys,
                      bool& duplicate);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_DUPLICATE_REPLY_H_
