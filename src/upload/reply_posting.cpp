#include "upload/reply_posting.h"

#include <algorithm>
#include <array>

#include "bbsdata/dates.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/user_file.h"
#include "door/door_log.h"
#include "msgbase/base_repair.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "upload/reply_original.h"
#include "upload/reply_text.h"

namespace owlgate {

std::optional<SkipReason> PostingRefusal(const UserRecord& caller, std::string_view subboard,
                                         std::string_view from) {
  const SubboardEntry* entry = subboard.empty() ? nullptr : FindExactSubboard(subboard);
  if (entry == nullptr) return SkipReason::kUnknownArea;
  const AccessRights rights = caller.Rights();
  if (!CanAccessSubboard(entry, rights)) return SkipReason::kNoAccess;
  if (!CanPostSubboard(entry, rights)) return SkipReason::kNoPostingRight;
  if (!EqualsIgnoringCase(from, caller.Name)) return SkipReason::kNotFromCaller;
  return std::nullopt;
}

std::string WithoutControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // As a signed char, a byte from 80h up would be negative and fail the test below, and its text
    // would be lost.
    const auto b = static_cast<uint8_t>(ch);
    if (b >= 0x20 && b != 0x7F) out.push_back(ch);
  }
  return out;
}

MessageHeader NewReplyHeader(std::string_view from, std::string_view to, std::string_view subject) {
  MessageHeader h;
  // Control bytes go before the cut, so they use up no room in the field.
  h.From = WithoutControlBytes(from).substr(0, kReplyNameCap);
  h.To = WithoutControlBytes(to).substr(0, kReplyNameCap);
  h.Subject = WithoutControlBytes(subject).substr(0, kReplySubjectCap);
  std::array<uint8_t, 2> time{};
  GetTimeBytes(time.data());
  h.Hour = time[0];
  h.Minute = time[1];
  return h;
}

void FillReplyLines(LineList& list, const std::vector<std::string>& text,
                    std::string_view tagline) {
  ClearLineList(list);
  for (const std::string& line : text) {
    if (list.Count() >= static_cast<int>(kReplyTextLineCap)) break;
    AppendLine(list, line);
  }
  // Added outside the cap, so the tagline gets in even after a full text; the list then holds
  // kReplyTextLineCap + 1 lines.
  AppendLine(list, tagline);
}

namespace {

// A save cut off by a crash or a file error can leave a whole reply past
// the base's last message, uncounted: found by its number, yet not among
// the messages a duplicate search reads. True when `base` holds a header
// numbered just past its highest.
bool HoldsUncountedTail(MessageBase& base) {
  MessageHeader tail;
  const int32_t highest = base.Header.HighestNumber;
  return highest < INT32_MAX && FindMessageHeader(base, HeaderKey::kNumber, highest + 1, tail) != 0;
}

}  // namespace

ReplyPoster::~ReplyPoster() { Close(); }

const MessageBase* ReplyPoster::HeldBase(std::string_view subboard) const {
  for (const Held& h : bases_)
    if (h.Subboard == subboard) return h.Base.get();
  return nullptr;
}

void ReplyPoster::Close() {
  current_ = nullptr;
  open_.clear();
  bases_.clear();  // each MessageBase closes its files
}

bool ReplyPoster::Open(std::string_view subboard, std::string_view from) {
  if (summary_.stopped_at_failure()) return false;
  if (current_ != nullptr && open_ == subboard) return true;
  current_ = nullptr;
  open_.clear();
  const auto held = std::find_if(bases_.begin(), bases_.end(),
                                 [&](const Held& h) { return h.Subboard == subboard; });
  if (held != bases_.end()) {
    // Now the most recently used.
    std::rotate(held, held + 1, bases_.end());
    current_ = bases_.back().Base.get();
    open_ = std::string(subboard);
    return true;
  }
  auto base = std::make_unique<MessageBase>();
  bool opened = false;
  try {
    const SharedFileErrorTrap trap;
    opened = OpenMessageBase(*base, subboard, kBasePartAll);
  } catch (const SharedFileError& error) {
    base.reset();
    Fail(error, std::string(subboard), nullptr);
    return false;
  }
  if (!opened) {
    summary_.Skipped(SkipReason::kNotSaved);
    return false;
  }
  // The open copied the base's own access and posting flags into the
  // subboard's entry: the rights are checked again with them.
  if (const std::optional<SkipReason> refusal = PostingRefusal(caller_, subboard, from)) {
    summary_.Skipped(*refusal);
    return false;
  }
  if (bases_.size() >= kOpenBaseBound) bases_.erase(bases_.begin());
  bases_.push_back(Held{std::string(subboard), std::move(base)});
  current_ = bases_.back().Base.get();
  open_ = std::string(subboard);
  // What a cut-off save left is mended before this import searches the base
  // for duplicates, so a packet uploaded again never posts that reply twice.
  try {
    const SharedFileErrorTrap trap;
    if (HoldsUncountedTail(*current_)) RepairOpenMessageBase(*current_);
  } catch (const SharedFileError& error) {
    Fail(error, open_, nullptr);
    return false;
  }
  return true;
}

void ReplyPoster::Save(LineList& list, MessageHeader& header, int32_t original) {
  bool duplicate = false;
  int32_t record = 0;
  try {
    const SharedFileErrorTrap trap;
    AddressReply(*current_, header, original, caller_, names_);
    record =
        SaveReplyOnce(*current_, list, header, &taken_keys_[open_], windows_[open_], duplicate);
  } catch (const SharedFileError& error) {
    FreeLineList(list);
    Fail(error, open_, &header);
    return;
  }
  FreeLineList(list);
  if (record != 0) {
    summary_.Posted(open_);
  } else {
    summary_.Skipped(duplicate ? SkipReason::kDuplicate : SkipReason::kNotSaved);
  }
}

void ReplyPoster::Fail(const SharedFileError& error, const std::string& failed_in,
                       const MessageHeader* cut_off) {
  const std::string subboard = failed_in;  // a copy: Close clears open_
  // The cut-off save may hold header locks taken without a guard on the
  // way: closing every file gives them all back.
  Close();
  bool completed = false;
  const bool mended = cut_off == nullptr || MendCutOffSave(subboard, *cut_off, completed);
  if (completed) {
    summary_.Posted(subboard);
  } else {
    summary_.Skipped(SkipReason::kNotSaved);
  }
  const std::string why = platform::DosErrorText(error.Code);
  summary_.StoppedAtFailure(why);
  const std::string where = why + (error.Write ? " writing " : " reading ") + error.Path + " (" +
                            platform::HostPathForMessage(error.Path) + ")";
  std::string what = completed
                         ? "Reply to " + subboard + " saved, though its save met " + where +
                               "; the base was mended and the reply counted; import stopped"
                         : "Reply to " + subboard + " not saved: " + where + "; import stopped";
  if (!mended) what += "; the base needs owlgate-bbs check --repair";
  platform::OperatorMessage("owlgate: " + what);
  LogNodeLine(what + ".");
}

}  // namespace owlgate
