#include "upload/reply_posting.h"

#include <array>

#include "bbsdata/dates.h"
#include "bbsdata/message_base.h"
#include "bbsdata/message_save.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/user_file.h"
#include "terminal/output.h"
#include "terminal/text.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

bool RightsHold(const SubboardEntry* entry) {
  const AccessRights rights = CallerUser().Rights();
  return CanAccessSubboard(entry, rights) && CanPostSubboard(entry, rights);
}

}  // namespace

bool MayPostReply(std::string_view subboard, std::string_view from) {
  const SubboardEntry* entry = FindExactSubboard(subboard);
  if (entry == nullptr || !RightsHold(entry)) return false;
  return EqualsIgnoringCase(from, CallerUser().Name);
}

bool OpenReplyBase(std::string_view subboard) {
  if (!OpenMessageBase(subboard, kBasePartAll)) {
    CloseMessageBase();
    return false;
  }
  // The open copies the base's own access and posting flags into the entry.
  if (!RightsHold(FindExactSubboard(subboard))) {
    CloseMessageBase();
    return false;
  }
  return true;
}

MessageHeader NewReplyHeader(std::string_view from, std::string_view to, std::string_view subject) {
  MessageHeader h;
  h.From = std::string(from.substr(0, kReplyNameCap));
  h.To = std::string(to.substr(0, kReplyNameCap));
  h.Subject = std::string(subject.substr(0, kReplySubjectCap));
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

void SaveReplyAndClose(LineList& list, MessageHeader& header) {
  (void)SaveMessage(list, header);
  FreeLineList(list);
  CloseMessageBase();
}

void PrivateReplyNotice::Show() const {
  if (skipped_ == 0) return;
  PrintLine("");
  SetColor(14);
  PrintLine("Private replies are not supported here; " + IntToStr(skipped_) + " not posted.");
}

}  // namespace owlgate
