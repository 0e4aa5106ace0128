/*
 * Switches a terminal to raw mode and back, with small descriptor helpers beside it. Enter stores
 * the old settings only once the change has succeeded, so a non-null saved_ means there is
 * something to put back.
 */
#include "platform/terminal_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace owlgate::platform {

struct RawTerminalMode::Saved {
  termios Tio;
};

RawTerminalMode::~RawTerminalMode() { Restore(); }

bool RawTerminalMode::Enter(int fd) {
  // A second Enter first undoes the earlier one, so the settings read next are not the raw ones it
  // set.
  Restore();
  if (isatty(fd) != 1) return false;
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return false;
  termios raw = tio;
  cfmakeraw(&raw);
  // A read returns as soon as one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  saved_ = new Saved{tio};
  fd_ = fd;
  return true;
}

void RawTerminalMode::Restore() {
  if (saved_ != nullptr) {
    // Output still queued for the caller goes first (TCSADRAIN); a hung-up
    // terminal refuses with EIO, which leaves nothing to restore.
    tcsetattr(fd_, TCSADRAIN, &saved_->Tio);
    delete saved_;
    saved_ = nullptr;
  }
  fd_ = -1;
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

int OpenForAppend(const char* host_path) {
  int fd;
  do {
    fd = open(host_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int ErrnoOfLastCall() { return errno; }

}  // namespace owlgate::platform
