/*
 * Converts the caller's packet size limit and clears the previous packet's marks.
 */
#include "download/download_cycle.h"

#include <cstdint>

namespace owlgate {

int64_t PacketByteLimit(const UserSettings& settings) {
  const int16_t k = settings.MaxPacketSizeK;
  return k > 0 ? int64_t{k} * 1024 : 0;
}

// Leaves MessagesPacked and Fault alone; BuildPacket resets those before calling a writer.
void BeginPacket(DownloadCycle& cycle) {
  cycle.Packet.CutoffNumber = 0;
  cycle.Packet.CutoffArea.clear();
  for (auto& e : cycle.Table.Entries) {
    e.Packed = false;
    e.PackedLastNumber = 0;
  }
}

}  // namespace owlgate
