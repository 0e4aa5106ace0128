// The mail command prompt after the scan (main menu key D).
#ifndef OWLGATE_DOWNLOAD_MAIL_PROMPT_H_
#define OWLGATE_DOWNLOAD_MAIL_PROMPT_H_

#include "download/download_cycle.h"

namespace owlgate {

// The mail command prompt after the scan: build the cycle's packet,
// compress, send, lastread.
void MailCommandPrompt(DownloadCycle& cycle);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_MAIL_PROMPT_H_
