// The new-mail scan's row printer (ScanNewMail is in download.h).
#ifndef OWLGATE_DOWNLOAD_SCAN_H_
#define OWLGATE_DOWNLOAD_SCAN_H_

#include <cstdint>

namespace owlgate {

// Prints the table row of entry k (1-based) from its stored counts.
// Counts (once per cycle) and shows the new-mail table.
void ScanNewMail();

void PrintScanRow(int16_t k);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_SCAN_H_
