#include "download/reply_links.h"

namespace owlgate {

ReplyLinks FindReplyLinks(MailBase& base, const MailHeader& header) {
  ReplyLinks links;
  int32_t number = 0;
  uint32_t reply_to = 0;
  if (header.reply_to_key != 0 && header.reply_to_key != header.date_key &&
      base.FindLinksByKey(header.reply_to_key, number, reply_to))
    links.replied_to = number;
  if (header.thread_next_key != 0 && header.thread_next_key != header.date_key &&
      base.FindLinksByKey(header.thread_next_key, number, reply_to) && reply_to == header.date_key)
    links.first_reply = number;
  return links;
}

}  // namespace owlgate
