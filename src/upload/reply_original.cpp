#include "upload/reply_original.h"

#include <string>

#include "bbsdata/message_base.h"
#include "bbsdata/user_file.h"
#include "bbsdata/user_lookup.h"
#include "common/text.h"
#include "upload/reply_text.h"

namespace owlgate {

void AddressReply(MessageHeader& header, int32_t original) {
  MessageHeader answered;
  const bool found = original > 0 && FindMessageHeader(kByNumber, original, answered) != 0;
  header.ReplyTo = found ? answered.DateKey : 0;
  header.From = CallerUser().Name.substr(0, kReplyNameCap);
  if (header.To != UpperStr(header.To)) return;
  if (found && EqualsIgnoringCase(header.To, answered.From)) {
    header.To = answered.From.substr(0, kReplyNameCap);
    return;
  }
  const std::string user = StoredUserName(header.To);
  if (!user.empty()) header.To = user.substr(0, kReplyNameCap);
}

}  // namespace owlgate
