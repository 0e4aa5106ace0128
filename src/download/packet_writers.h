// The two packet writers. Each writes its files into WorkDir from the
// subboards the scan offered for packing, stops adding messages once the
// caller's MaxPacketSizeK is passed (the message that crosses the limit is
// still written), and records the cut-off in Packet(). Each marks the table
// entries it opened (Packed, PackedLastNumber) for the lastread update.
// Called after StartProgress.
#ifndef OWLGATE_DOWNLOAD_PACKET_WRITERS_H_
#define OWLGATE_DOWNLOAD_PACKET_WRITERS_H_

#include <cstdint>

namespace owlgate {

// MESSAGES.DAT, CONTROL.DAT, nnn.NDX per packed conference, PERSONAL.NDX.
void WriteQwkPacket();
// <PacketId>.INF, .MIX, .FTI, .DAT.
void WriteBlueWavePacket();

// The size limit in the writers' units: MaxPacketSizeK * 1024 bytes, or 0
// for no limit (0 or a negative setting).
int64_t PacketByteLimit();

// What both writers do first: no cut-off yet, and no entry marked as
// opened by this packet.
void BeginPacket();

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PACKET_WRITERS_H_
