#include "upload/reply_posting.h"

#include <algorithm>
#include <array>

#include "bbsdata/dates.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/user_file.h"
#include "msgbase/message_base.h"
#include "upload/reply_original.h"
#include "upload/reply_text.h"

namespace owlgate {

std::optional<SkipReason> PostingRefusal(std::string_view subboard, std::string_view from) {
  const SubboardEntry* entry = subboard.empty() ? nullptr : FindExactSubboard(subboard);
  if (entry == nullptr) return SkipReason::kUnknownArea;
  const AccessRights rights = CallerUser().Rights();
  if (!CanAccessSubboard(entry, rights)) return SkipReason::kNoAccess;
  if (!CanPostSubboard(entry, rights)) return SkipReason::kNoPostingRight;
  if (!EqualsIgnoringCase(from, CallerUser().Name)) return SkipReason::kNotFromCaller;
  return std::nullopt;
}

std::string WithoutControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    if (b >= 0x20 && b != 0x7F) out.push_back(ch);
  }
  return out;
}

MessageHeader NewReplyHeader(std::string_view from, std::string_view to, std::string_view subject) {
  MessageHeader h;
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
  AppendLine(list, tagline);
}

ReplyPoster::~ReplyPoster() { Close(); }

// The base this poster opened is still the one open: nothing else opened
// another (or closed it) in between.
bool ReplyPoster::StillOpen() const {
  const MessageBase& base = Base();
  return !open_.empty() && base.Name == open_ && base.Hdr.Open && base.Msg.Open && base.Mbr.Open;
}

void ReplyPoster::Park() {
  if (StillOpen()) {
    if (parked_.size() + 1 >= kOpenBaseBound) {
      MessageBase& oldest = *parked_.front().Base;
      CloseShared(oldest.Hdr);
      CloseShared(oldest.Msg);
      CloseShared(oldest.Mbr);
      parked_.erase(parked_.begin());
    }
    parked_.push_back(Parked{open_, std::make_unique<MessageBase>()});
    ExchangeMessageBase(*parked_.back().Base);
  }
  open_.clear();
}

bool ReplyPoster::Unpark(std::string_view subboard) {
  const auto it = std::find_if(parked_.begin(), parked_.end(),
                               [&](const Parked& p) { return p.Subboard == subboard; });
  if (it == parked_.end()) return false;
  CloseMessageBase();  // whatever else was opened meanwhile is not kept
  ExchangeMessageBase(*it->Base);
  parked_.erase(it);
  open_ = std::string(subboard);
  return true;
}

void ReplyPoster::Close() {
  if (StillOpen()) CloseMessageBase();
  open_.clear();
  for (Parked& p : parked_) {
    CloseShared(p.Base->Hdr);
    CloseShared(p.Base->Msg);
    CloseShared(p.Base->Mbr);
  }
  parked_.clear();
}

bool ReplyPoster::Open(std::string_view subboard, std::string_view from) {
  if (open_ == subboard && StillOpen()) return true;
  Park();
  if (Unpark(subboard)) return true;
  if (!OpenMessageBase(subboard, kBasePartAll)) {
    CloseMessageBase();
    summary_.Skipped(SkipReason::kNotSaved);
    return false;
  }
  open_ = std::string(subboard);
  // The open copied the base's own access and posting flags into the
  // subboard's entry: the rights are checked again with them.
  if (const std::optional<SkipReason> refusal = PostingRefusal(subboard, from)) {
    CloseMessageBase();
    open_.clear();
    summary_.Skipped(*refusal);
    return false;
  }
  return true;
}

void ReplyPoster::Save(LineList& list, MessageHeader& header, int32_t original) {
  AddressReply(header, original, names_);
  bool duplicate = false;
  const int32_t record =
      SaveReplyOnce(list, header, &taken_keys_[open_], windows_[open_], duplicate);
  FreeLineList(list);
  if (record != 0) {
    summary_.Posted(open_);
  } else {
    summary_.Skipped(duplicate ? SkipReason::kDuplicate : SkipReason::kNotSaved);
  }
}

}  // namespace owlgate
