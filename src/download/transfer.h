// Sending a built packet and moving the caller's lastread pointers.
#ifndef OWLGATE_DOWNLOAD_TRANSFER_H_
#define OWLGATE_DOWNLOAD_TRANSFER_H_

#include <string>

#include "download/download_cycle.h"

namespace owlgate {

// The Select screen (A abort, G download then log off, ENTER download),
// the transfer (or, in a local run, the copy into LocalDownloadDir), the
// log line, the lastread question, saving the cycle's settings and the
// clean-up. Returns, except on the log-off paths, where the door ends
// (exit code 0).
void DownloadPacket(DownloadCycle& cycle, const std::string& packet_name);

// Moves the lastread pointer of every subboard of the cycle's table offered
// for packing and opened by the packet writer to the last message the
// writer saw in it (never further, so mail posted since stays new); at the
// cut-off subboard to the cut-off message, and no pointer after it. Clears
// the cut-off, zeroes the counts and marks the table unscanned.
void UpdateLastread(DownloadCycle& cycle);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_TRANSFER_H_
