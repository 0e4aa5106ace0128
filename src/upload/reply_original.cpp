/*
 * Settles a reply's thread link and the spelling of its From and To just before it is saved, with
 * a cache in front of the slow search for stored user names.
 */
#include "upload/reply_original.h"

#include <string>

#include "bbsdata/user_file.h"
#include "bbsdata/user_lookup.h"
#include "common/text.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "upload/reply_text.h"

namespace owlgate {

const std::string& StoredNames::Find(const std::string& name) {
  // An empty result is kept as well, so a name no user has costs only one search.
  auto it = by_upper_.find(name);
  if (it == by_upper_.end()) it = by_upper_.emplace(name, StoredUserName(name)).first;
  return it->second;
}

void AddressReply(MessageBase& base, MessageHeader& header, int32_t original,
                  const UserRecord& caller, StoredNames& names) {
  MessageHeader answered;
  const bool found =
      original > 0 && FindMessageHeader(base, HeaderKey::kNumber, original, answered) != 0;
  header.ReplyTo = found ? answered.DateKey : 0;
  header.From = caller.Name.substr(0, kReplyNameCap);
  if (header.To != UpperStr(header.To)) return;
  // Trying the answered message's author first spares a user search and also restores names that
  // no local user has.
  if (found && EqualsIgnoringCase(header.To, answered.From)) {
    header.To = answered.From.substr(0, kReplyNameCap);
    return;
  }
  const std::string& user = names.Find(header.To);
  if (!user.empty()) header.To = user.substr(0, kReplyNameCap);
}

}  // namespace owlgate
