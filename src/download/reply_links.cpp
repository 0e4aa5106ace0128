/*
 * Turns a header's two thread keys into message numbers, with a separate lookup in the base for
 * each.
 */
#include "download/reply_links.h"

namespace owlgate {

ReplyLinks FindReplyLinks(MailBase& base, const MailHeader& header) {
  ReplyLinks links;
  int32_t number = 0;
  uint32_t reply_to = 0;
  // Zero and the message's own key are skipped, leaving 0.
  if (header.ReplyToKey != 0 && header.ReplyToKey != header.DateKey &&
      base.FindLinksByKey(header.ReplyToKey, number, reply_to))
    links.RepliedTo = number;
  if (header.ThreadNextKey != 0 && header.ThreadNextKey != header.DateKey &&
      base.FindLinksByKey(header.ThreadNextKey, number, reply_to) && reply_to == header.DateKey)
    links.FirstReply = number;
  return links;
}

}  // namespace owlgate
