// The mail command prompt after the scan (main menu key D).
#ifndef OWLGATE_DOWNLOAD_MAIL_PROMPT_H_
#define OWLGATE_DOWNLOAD_MAIL_PROMPT_H_

namespace owlgate {

// The mail command prompt after the scan: build, compress, send, lastread.
void MailCommandPrompt();

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_MAIL_PROMPT_H_
