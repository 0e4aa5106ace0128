// The door's side of RunProgram while the program runs.
#ifndef OWLGATE_PLATFORM_CHILD_WATCH_H_
#define OWLGATE_PLATFORM_CHILD_WATCH_H_

#include <sys/types.h>

#include "platform/process.h"

namespace owlgate::platform::internal {

// The door's side while the child runs: copies its filtered output,
// relays the caller's line, applies the bounds and the watch, stops the
// group when one is passed, reaps it. `filter_fd` (-1: none) is the read
// end of the filtered-output pipe, `relay_fd` (-1: none) the door's end of
// the relay socket pair. Fills Stopped, Progress, LastLine and the exit.
void WatchChild(pid_t pid, int filter_fd, int relay_fd, const ChildStdio& stdio,
                ChildResult& result, int& status, bool& reaped);

}  // namespace owlgate::platform::internal

#endif  // OWLGATE_PLATFORM_CHILD_WATCH_H_
