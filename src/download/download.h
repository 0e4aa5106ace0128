// Entry points of the download subsystem used by the main menu (key D).
#ifndef OWLGATE_DOWNLOAD_DOWNLOAD_H_
#define OWLGATE_DOWNLOAD_DOWNLOAD_H_

namespace owlgate {

// Counts (once per cycle) and shows the new-mail table.
void ScanNewMail();
// The mail command prompt after the scan: build, compress, send, lastread.
void MailCommandPrompt();

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_DOWNLOAD_H_
