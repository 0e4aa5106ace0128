// The Blue Wave packet writer. As the QWK writer (qwk_writer.h) does, it
// writes its files into the cycle's WorkDir from the subboards the scan
// offered for packing, stops adding messages once the caller's
// MaxPacketSizeK is passed (the message that crosses the limit is still
// written), and records the cut-off in the cycle's packet state. It marks
// the table entries it opened (Packed, PackedLastNumber) for the lastread
// update. Called after StartProgress.
#ifndef OWLGATE_DOWNLOAD_BLUEWAVE_WRITER_H_
#define OWLGATE_DOWNLOAD_BLUEWAVE_WRITER_H_

#include "download/download_cycle.h"

namespace owlgate {

// <PacketId>.INF, .MIX, .FTI, .DAT.
void WriteBlueWavePacket(DownloadCycle& cycle);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_BLUEWAVE_WRITER_H_
