#include "download/reply_links.h"

namespace owlgate {

ReplyLinks FindReplyLinks(MailBase& base, const MailHeader& header) {
  ReplyLinks links;
  // Kept between calls (one per thread): a packet makes two lookups per
  // message, and a fresh header would allocate its three texts each time.
  thread_local MailHeader other;
  if (header.reply_to_key != 0 && header.reply_to_key != header.date_key &&
      base.FindHeaderByKey(header.reply_to_key, other))
    links.replied_to = other.number;
  if (header.thread_next_key != 0 && header.thread_next_key != header.date_key &&
      base.FindHeaderByKey(header.thread_next_key, other) && other.reply_to_key == header.date_key)
    links.first_reply = other.number;
  return links;
}

}  // namespace owlgate
