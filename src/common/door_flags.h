// Door-wide flags, owned by the session's start-up and read by every layer.
#ifndef OWLGATE_COMMON_DOOR_FLAGS_H_
#define OWLGATE_COMMON_DOOR_FLAGS_H_

#include "common/door_context.h"

namespace owlgate {

struct DoorFlags {
  bool AnsiEnabled = false;   // the caller's terminal takes ANSI
  bool RemoteActive = false;  // a remote caller is connected through the door services
  bool SwapMode = false;      // command-line word SWAP
  bool TimeCheck = false;     // command-line word TIME
};

inline DoorFlags& Flags() { return DoorContext::Current().Get<DoorFlags>(); }

}  // namespace owlgate

#endif  // OWLGATE_COMMON_DOOR_FLAGS_H_
