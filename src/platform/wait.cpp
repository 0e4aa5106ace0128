#include "platform/wait.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/line.h"

namespace owlgate::platform {

void WaitForInput(int keyboard_fd, int line_fd, int timeout_ms) {
  // Whatever the door wrote must reach the caller before it waits for the
  // answer.
  CallerLine& line = GetCallerLine();
  if (line.is_open() && line.fd() == line_fd) line.Flush();
  pollfd p[2];
  nfds_t n = 0;
  if (keyboard_fd >= 0) p[n++] = {keyboard_fd, POLLIN, 0};
  if (line_fd >= 0) p[n++] = {line_fd, POLLIN, 0};
  if (n == 0) {
    if (timeout_ms <= 0) return;
    timespec ts{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);  // a signal ends the wait early, as poll's would
    return;
  }
  // EINTR (SIGHUP, SIGTERM) returns at once so the caller checks the carrier.
  poll(p, n, timeout_ms);
}

}  // namespace owlgate::platform
