// Blocking wait for input on the local keyboard and the caller's line
// together: never burns a processor.
#ifndef OWLGATE_PLATFORM_WAIT_H_
#define OWLGATE_PLATFORM_WAIT_H_

namespace owlgate::platform {

// Blocks in poll() on the keyboard's and the line's descriptors (either may
// be -1) until one is readable or has hung up, or `timeout_ms` passed
// (GetKey passes 100 so it checks the carrier at least that often).
void WaitForInput(int keyboard_fd, int line_fd, int timeout_ms);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_WAIT_H_
