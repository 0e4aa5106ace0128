#include "download/packet_state.h"

#include <cstdint>

#include "common/door_context.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"

namespace owlgate {

PacketState& Packet() { return DoorContext::Current().Get<PacketState>(); }

int64_t PacketByteLimit() {
  const int16_t k = Settings().MaxPacketSizeK;
  return k > 0 ? int64_t{k} * 1024 : 0;
}

void BeginPacket() {
  Packet().CutoffNumber = 0;
  Packet().CutoffArea.clear();
  for (auto& e : Table().Entries) {
    e.Packed = false;
    e.PackedLastNumber = 0;
  }
}

}  // namespace owlgate
