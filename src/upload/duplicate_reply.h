// A reply uploaded again (a retried upload, a packet left in the upload
// directory) is not posted a second time.
//
// A reply is a duplicate when one of the newest kDuplicateWindow messages of
// its subboard is from the same sender, to the same recipient (both letter
// case aside, so messages posted before names kept their stored case
// count), with the same subject and the same text before the tagline. Only
// headers are read while looking (and each only once per import); a
// message's text is read only when its sender, recipient and subject all
// match.
#ifndef OWLGATE_UPLOAD_DUPLICATE_REPLY_H_
#define OWLGATE_UPLOAD_DUPLICATE_REPLY_H_

#include <cstdint>
#include <deque>
#include <string>

#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"

namespace owlgate {

inline constexpr int kDuplicateWindow = 500;

// The newest kDuplicateWindow messages of one subboard's base as the search
// needs them (number, sender, recipient, subject). One window serves the
// replies of one import into that subboard: each search first takes in only
// the messages saved since the last one (by this node or any other), so a
// reply costs a header lookup per message added since, not one per message
// of the window. Its first search reads the window's headers once.
class DuplicateWindow {
 public:
  // Whether `base` (the window's subboard, open) holds a duplicate of the
  // reply `header` / `list` (its text lines, then its tagline as the last
  // line). REQUIRES the .HDR lock held and base.Header read under it.
  bool HoldsDuplicate(MessageBase& base, const MessageHeader& header, const LineList& list);
  // Takes in `saved`, the one message saved into the base since
  // HoldsDuplicate looked, under the same .HDR lock, so the next search
  // reads nothing while no other node posts.
  void Add(const MessageHeader& saved);

 private:
  struct Entry {
    int32_t Number;
    std::string From, To, Subject;
  };
  // Up to the base's last message (nothing read when that is the newest
  // held); afresh when the newest message held is no longer where it was
  // (deleted, or the base changed otherwise).
  void Refresh(MessageBase& base);

  std::deque<Entry> newest_first_;
};

// SaveMessage into `base`, unless the reply is a duplicate; the search and
// the save run
// under one .HDR lock, so two nodes importing the same packet at once post
// it once. `taken_keys` goes to SaveMessage, `window` is the subboard's
// window for this import. The record saved, or 0 with `duplicate` telling
// whether that was the reason (else a lock failed and nothing was saved).
int32_t SaveReplyOnce(MessageBase& base, LineList& list, MessageHeader& header,
                      TakenKeyRun* taken_keys, DuplicateWindow& window, bool& duplicate);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_DUPLICATE_REPLY_H_
