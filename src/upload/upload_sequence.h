// Entry point of the upload subsystem used by the main menu (key U).
#ifndef OWLGATE_UPLOAD_UPLOAD_SEQUENCE_H_
#define OWLGATE_UPLOAD_UPLOAD_SEQUENCE_H_

#include "door/user_settings.h"

namespace owlgate {

// Receive, unpack and import the caller's reply packet of `type` (QWK
// <id>.REP, Blue Wave <id>.NEW).
// Returns with the caller's last screen still shown; the session draws
// what comes next.
void UploadSequence(PacketType type);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_UPLOAD_SEQUENCE_H_
