// Entry point of the upload subsystem used by the main menu (key U).
#ifndef OWLGATE_UPLOAD_UPLOAD_SEQUENCE_H_
#define OWLGATE_UPLOAD_UPLOAD_SEQUENCE_H_

namespace owlgate {

// Receive, unpack and import the caller's reply packet.
// Returns with the caller's last screen still shown; the session draws
// what comes next.
void UploadSequence();

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_UPLOAD_SEQUENCE_H_
