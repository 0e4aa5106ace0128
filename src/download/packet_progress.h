// What the packet writers show while a packet is built: the packing bar,
// the packet-full box, and the three-digit number text of the packet dates.
#ifndef OWLGATE_DOWNLOAD_PACKET_PROGRESS_H_
#define OWLGATE_DOWNLOAD_PACKET_PROGRESS_H_

#include <cstdint>
#include <string>

#include "door/subboard_table.h"
#include "door/user_settings.h"

namespace owlgate {

// Starts the packing bar (terminal/progress.h): total = the table's Count +
// the NewCount of every entry offered for packing.
void StartProgress(const SubboardTable& table);

// The "Maximum Packet size reached!" box with the caller's MaxPacketSizeK.
void ShowPacketFull(const UserSettings& settings);

// Decimal text of the byte v, zero-filled to three digits ("007", "042").
std::string ThreeDigits(uint8_t v);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PACKET_PROGRESS_H_
