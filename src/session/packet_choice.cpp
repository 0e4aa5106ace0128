/*
 * Reduces a stored packet type to one of two known values.
 */
#include "session/packet_choice.h"

namespace owlgate {

PacketType ChosenPacketType(const UserSettings& settings) {
  return settings.PacketType == kPacketQwk ? kPacketQwk : kPacketBlueWave;
}

}  // namespace owlgate
