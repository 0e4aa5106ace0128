// The new-mail scan and its table (main menu key D, and R at the mail
// command prompt).
#ifndef OWLGATE_DOWNLOAD_SCAN_H_
#define OWLGATE_DOWNLOAD_SCAN_H_

#include <cstdint>

#include "door/subboard_table.h"
#include "download/download_cycle.h"

namespace owlgate {

// Counts the cycle's table from its mail store (once, while the table is
// unscanned) and shows the new-mail table; sets the packet's HaveNewMail.
void ScanNewMail(DownloadCycle& cycle);

// Prints the table row of entry k (1-based) from its stored counts.
void PrintScanRow(const SubboardTable& table, int16_t k);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_SCAN_H_
