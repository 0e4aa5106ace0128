// The QWK packet writer. As the Blue Wave writer (bluewave_writer.h) does, it
// writes its files into the cycle's WorkDir from the subboards the scan
// offered for packing, stops adding messages once the caller's
// MaxPacketSizeK is passed (the message that crosses the limit is still
// written), and records the cut-off in the cycle's packet state. It marks
// the table entries it opened (Packed, PackedLastNumber) for the lastread
// update. Called after StartProgress.
#ifndef OWLGATE_DOWNLOAD_QWK_WRITER_H_
#define OWLGATE_DOWNLOAD_QWK_WRITER_H_

#include "download/download_cycle.h"

namespace owlgate {

// MESSAGES.DAT, CONTROL.DAT, nnn.NDX per packed conference, PERSONAL.NDX,
// TOREADER.EXT and DOOR.ID.
void WriteQwkPacket(DownloadCycle& cycle);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_QWK_WRITER_H_
