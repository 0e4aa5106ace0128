// Posting imported replies: the rules both reply formats share.
//
// A reply goes into a subboard only when the subboard is in the directory
// under exactly the reply's name for it, the caller may use it
// (CanAccessSubboard) and may post in it (CanPostSubboard: posting is a
// right of its own, not implied by reading), and the reply's From is the
// caller's own name (letter case aside). Anything else is skipped and its
// reason counted in the import's summary (import_summary.h).
#ifndef OWLGATE_UPLOAD_REPLY_POSTING_H_
#define OWLGATE_UPLOAD_REPLY_POSTING_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"
#include "upload/duplicate_reply.h"
#include "upload/import_summary.h"
#include "upload/reply_original.h"

namespace owlgate {

// The checks above, without opening anything: why the reply may not be
// posted, or nothing when it may.
std::optional<SkipReason> PostingRefusal(std::string_view subboard, std::string_view from);

// A zero header with From and To (cut to 25), Subject (cut to 40) and the
// time bytes of now; the caller sets the date bytes. Every byte below 20h
// and 7Fh is dropped from the three texts before they are cut, so no
// terminal control sequence reaches a base; 20h..FEh and FFh stay.
MessageHeader NewReplyHeader(std::string_view from, std::string_view to, std::string_view subject);
// `text` without bytes below 20h and without 7Fh.
std::string WithoutControlBytes(std::string_view text);
// The text lines (already within kReplyTextLineCap) and then `tagline`.
void FillReplyLines(LineList& list, const std::vector<std::string>& text, std::string_view tagline);

// Saves the replies of one import, in the order they come. Each subboard's
// base is opened once for the import and stays open until it ends, even
// when replies to several subboards alternate: the base being posted to is
// the door's open base (Base()), the others wait parked with their files
// open. At most kOpenBaseBound bases are open at once (3 descriptors each);
// past that the one used longest ago is closed, and opened again should a
// later reply name it. SaveMessage takes the base's locks for each save
// alone, so other nodes go on between replies, whether a base is open or
// parked. The run of DateKeys the saves into each subboard took is carried
// from save to save (message_base.h's TakenKeyRun), so n replies in one
// minute cost O(n) base operations.
class ReplyPoster {
 public:
  static constexpr size_t kOpenBaseBound = 16;

  explicit ReplyPoster(ImportSummary& summary) : summary_(summary) {}
  ~ReplyPoster();
  ReplyPoster(const ReplyPoster&) = delete;
  ReplyPoster& operator=(const ReplyPoster&) = delete;

  // Makes `subboard`'s base the open one: the one open already, a parked
  // one, or else opened with all three files, the rights then checked again
  // with what the open read from its BaseHeader. False (the reason
  // counted) when the base cannot be opened or the rights no longer hold.
  bool Open(std::string_view subboard, std::string_view from);
  // SaveMessage into the base Open made ready, then the list is freed. The
  // reply counts as posted only when SaveMessage stored it. `original` is
  // the number of the message it answers in this subboard (0 = none): the
  // reply joins that message's thread and its names take the case the BBS
  // stores (reply_original.h). A reply the subboard holds already is not
  // saved again and counts as a duplicate (duplicate_reply.h).
  void Save(LineList& list, MessageHeader& header, int32_t original);

 private:
  struct Parked {
    std::string Subboard;
    std::unique_ptr<MessageBase> Base;
  };

  bool StillOpen() const;
  // The open base, when it is this poster's, goes to the parked ones.
  void Park();
  // Makes the parked base of `subboard` the open one; false when none is.
  bool Unpark(std::string_view subboard);
  void Close();

  ImportSummary& summary_;
  std::string open_;            // the subboard whose base is open; "" = none
  std::vector<Parked> parked_;  // least recently used first
  std::map<std::string, TakenKeyRun, std::less<>> taken_keys_;   // by subboard
  std::map<std::string, DuplicateWindow, std::less<>> windows_;  // by subboard
  StoredNames names_;
};

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_POSTING_H_
