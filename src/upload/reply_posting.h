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

#include "bbsdata/user_file.h"
#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"
#include "sharedfile/file_error_trap.h"
#include "upload/duplicate_reply.h"
#include "upload/import_summary.h"
#include "upload/reply_original.h"

namespace owlgate {

// The checks above for `caller`, without opening anything: why the reply
// may not be posted, or nothing when it may.
std::optional<SkipReason> PostingRefusal(const UserRecord& caller, std::string_view subboard,
                                         std::string_view from);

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
// base is opened when a reply first names it, is held by the poster (one
// MessageBase per subboard) and stays open until the import ends, even when
// replies to several subboards alternate. At most kOpenBaseBound bases are
// open at once (3 descriptors each); past that the one used longest ago is
// closed, and opened again should a later reply name it. SaveMessage takes
// the locks of the one base it saves into, for that save alone, so other
// nodes go on between replies and no lock of one base is held while
// another base is used. A file error that a save (or an open) meets for
// good stops the import: the save is cut off where the error struck, as a
// crash there would cut it off (file_error_trap.h), every base is closed,
// the reply counts as not saved, the summary records why
// (StoppedAtFailure) and the log and the operator get one line naming the
// file. The base is then mended as check --repair mends it, so it checks
// clean (unless the mending meets a file error too; the line then says
// check --repair is needed). A base opened with an uncounted reply past its last message
// (a save cut off by an earlier crash or failure) is mended the same way
// before it is searched for duplicates. The run of DateKeys the saves into
// each subboard took is carried from save to save (message_base.h's
// TakenKeyRun), so n replies in one minute cost O(n) base operations.
class ReplyPoster {
 public:
  static constexpr size_t kOpenBaseBound = 16;

  // Posts `caller`'s replies; both outlive the poster.
  ReplyPoster(ImportSummary& summary, const UserRecord& caller)
      : summary_(summary), caller_(caller) {}
  ~ReplyPoster();
  ReplyPoster(const ReplyPoster&) = delete;
  ReplyPoster& operator=(const ReplyPoster&) = delete;

  // Makes `subboard`'s base the one the next Save posts to: a base this
  // poster holds already, or else one opened with all three files, the
  // rights then checked again with what the open read from its BaseHeader.
  // False (the reason counted) when the base cannot be opened or the rights
  // no longer hold.
  bool Open(std::string_view subboard, std::string_view from);
  // SaveMessage into the base Open made ready, then the list is freed. The
  // reply counts as posted only when SaveMessage stored it. `original` is
  // the number of the message it answers in this subboard (0 = none): the
  // reply joins that message's thread and its names take the case the BBS
  // stores (reply_original.h). A reply the subboard holds already is not
  // saved again and counts as a duplicate (duplicate_reply.h).
  void Save(LineList& list, MessageHeader& header, int32_t original);

  // The base this poster holds open for `subboard`, or null.
  const MessageBase* HeldBase(std::string_view subboard) const;

 private:
  // The import stops at `error`, met in `failed_in`: see the class comment.
  // `cut_off` is the reply whose save it cut off (null when it struck an
  // open): its base is mended at once (MendCutOffSave in
  // reply_posting.cpp), and the reply counts as posted when the mending
  // completed it.
  void Fail(const SharedFileError& error, const std::string& failed_in,
            const MessageHeader* cut_off);

  struct Held {
    std::string Subboard;
    std::unique_ptr<MessageBase> Base;
  };

  // Closes every base held.
  void Close();

  ImportSummary& summary_;
  const UserRecord& caller_;
  std::vector<Held> bases_;         // least recently used first
  std::string open_;                // the subboard Save posts to; "" = none
  MessageBase* current_ = nullptr;  // its base, in bases_
  std::map<std::string, TakenKeyRun, std::less<>> taken_keys_;   // by subboard
  std::map<std::string, DuplicateWindow, std::less<>> windows_;  // by subboard
  StoredNames names_;
};

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_POSTING_H_
