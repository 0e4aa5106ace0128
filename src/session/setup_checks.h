// Start-up checks of the door's set-up: each stop for a file or
// configuration error first writes one line for the system operator
// ("owlgate: " + the file's DOS name and host path + the operation + the
// reason) to standard error, and shows the caller a short polite line, then
// stops the way the door always stopped there (same texts, same exit code).
#ifndef OWLGATE_SESSION_SETUP_CHECKS_H_
#define OWLGATE_SESSION_SETUP_CHECKS_H_

#include <string_view>

namespace owlgate {

// What the caller is told when the door cannot run as set up.
inline constexpr std::string_view kSetupPoliteLine =
    "Sorry, the offline mail door cannot run right now. The sysop has been told.";

// The operator's line ("owlgate: " + `what`) and the caller's polite line.
// The caller gets it even before RemoteActive is decided, as long as the
// caller's line is open.
void ReportSetupProblem(std::string_view what);

// CONFIG.OWG is present but shorter than one configuration record: the
// line, then the run-time stop for a short read (exit code 100). A missing
// file is left to the door's own missing-configuration text.
void CheckDoorConfigSize();
// WorkDir exists, is a directory and is writable; otherwise the line, then
// the run-time stop with the DOS code a first use would have met (3 path not
// found, 5 access denied), before a caller waits on a packet. A WorkDir that
// does not exist is named as written and as its host path (spelled as
// written), with the command that makes it.
void CheckWorkDir();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_SETUP_CHECKS_H_
