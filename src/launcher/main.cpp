// owlgate-node: runs the door for a caller on standard input and output.
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/call.h"
#include "launcher/launcher_options.h"
#include "platform/exit.h"

// Bad words end here with the usage text on standard error, while --help prints it on standard
// output and exits 0. Help wins when --version is given too; RunCall starts only when neither is.
int main(int argc, char** argv) {
  using namespace owlgate::launcher;
  LauncherOptions options;
  std::string error;
  if (!ParseLauncherOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "owlgate-node: %s\n\n%s", error.c_str(), kLauncherUsage);
    return kExitUsage;
  }
  if (options.Help) {
    std::fputs(kLauncherUsage, stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs("owlgate-node 1.00\n", stdout);
    return 0;
  }
  owlgate::platform::Terminate(RunCall(options));
}
