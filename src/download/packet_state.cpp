/*
 * Keeps the first file error of a packet.
 */
#include "download/packet_state.h"

#include "platform/dos_path.h"

namespace owlgate {

void NotePacketFault(PacketState& packet, int code, const std::string& dos_name) {
  PacketFault& fault = packet.Fault;
  // PacketFile passes code 0 when another file has already failed.
  if (fault.Code != 0 || code == 0) return;
  fault.Code = code;
  fault.DosName = dos_name;
  fault.HostPath = platform::HostPathForMessage(dos_name);
}

}  // namespace owlgate
