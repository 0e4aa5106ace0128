// Which format a download or upload of the caller's uses.
#ifndef OWLGATE_SESSION_PACKET_CHOICE_H_
#define OWLGATE_SESSION_PACKET_CHOICE_H_

#include "door/user_settings.h"

namespace owlgate {

// QWK exactly when the stored PacketType says so; Blue Wave for any other
// value, a damaged one included.
PacketType ChosenPacketType(const UserSettings& settings);

}  // namespace owlgate

#endif  // OWLGATE_SESSION_PACKET_CHOICE_H_
