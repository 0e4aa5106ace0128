// One call through the node launcher, from the claim of a node to its
// release.
#ifndef OWLGATE_LAUNCHER_CALL_H_
#define OWLGATE_LAUNCHER_CALL_H_

#include "launcher/launcher_options.h"

namespace owlgate::launcher {

// Serves the caller on standard input and output and returns the
// launcher's exit code (the door's, or one of launcher_options.h's).
int RunCall(const LauncherOptions& options);

}  // namespace owlgate::launcher

#endif  // OWLGATE_LAUNCHER_CALL_H_
