// The mail command prompt after the scan (main menu key D).
#ifndef OWLGATE_DOWNLOAD_MAIL_PROMPT_H_
#define OWLGATE_DOWNLOAD_MAIL_PROMPT_H_

#include "door/user_settings.h"

namespace owlgate {

// The mail command prompt after the scan: build a packet of `type`,
// compress, send, lastread.
void MailCommandPrompt(PacketType type);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_MAIL_PROMPT_H_
