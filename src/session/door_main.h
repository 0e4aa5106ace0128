// The door's main program: start-up, the main menu loop and quit.
#ifndef OWLGATE_SESSION_DOOR_MAIN_H_
#define OWLGATE_SESSION_DOOR_MAIN_H_

#include <string>
#include <vector>

namespace owlgate {

// Runs the door; never returns (every way out goes through Terminate).
[[noreturn]] void DoorMain(int argc, char** argv);

}  // namespace owlgate

#endif  // OWLGATE_SESSION_DOOR_MAIN_H_
