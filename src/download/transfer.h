// Sending a built packet and moving the caller's lastread pointers.
#ifndef OWLGATE_DOWNLOAD_TRANSFER_H_
#define OWLGATE_DOWNLOAD_TRANSFER_H_

#include <string>
#include <string_view>

namespace owlgate {

// The Select screen (A abort, G download then log off, ENTER download),
// the transfer (or, in a local run, the copy into LocalDownloadDir), the
// log line, the lastread question, saving the settings and the clean-up.
// Returns, except on the log-off paths, where the door ends (exit code 0).
void DownloadPacket(const std::string& packet_name);

// Moves the lastread pointer of every subboard offered for packing and
// opened by the packet writer to the last message the writer saw in it
// (never further, so mail posted since stays new); at the cut-off subboard
// to the cut-off message, and no pointer after it. Zeroes the counts and
// marks the table unscanned.
void UpdateLastread();

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_TRANSFER_H_
