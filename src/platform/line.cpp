#include "platform/line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/door_context.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace owlgate::platform {

namespace {

// Output collected beyond this is written at once, so a long screen never
// holds more than this much in memory.
constexpr size_t kFlushThreshold = 16 * 1024;

// The value quoted in an error line, with anything unprintable shown as '?'
// so a hostile environment cannot write escape sequences to the console.
std::string Printable(std::string_view v) {
  std::string out;
  for (char c : v.substr(0, 80)) {
    out.push_back((c >= 0x20 && c < 0x7F) ? c : '?');
  }
  if (v.size() > 80) out += "...";
  return out;
}

}  // namespace

struct CallerLine::SavedTerminal {
  int Fd;
  termios Tio;
};

CallerLine::~CallerLine() { Close(); }

void CallerLine::Setup(int fd, int write_fd, bool owns) {
  // Writes to a peer that has gone must fail with EPIPE, not kill the door.
  signal(SIGPIPE, SIG_IGN);
  fd_ = fd;
  write_fd_ = write_fd;
  owns_fd_ = owns;
  hung_up_ = false;
  peeked_ = -1;
  pending_.clear();
  struct stat st;
  is_socket_ = fstat(write_fd, &st) == 0 && S_ISSOCK(st.st_mode);
  is_tty_ = isatty(fd) == 1;
  if (is_tty_) {
    termios tio;
    if (tcgetattr(fd, &tio) == 0) {
      saved_tty_ = new SavedTerminal{fd, tio};
      cfmakeraw(&tio);  // a transparent 8-bit line
      tio.c_cc[VMIN] = 1;
      tio.c_cc[VTIME] = 0;
      tcsetattr(fd, TCSANOW, &tio);
    }
  }
}

bool CallerLine::Open(std::string_view setting) {
  Close();
  std::string value(setting);
  if (value == "stdio") {
    Setup(STDIN_FILENO, STDOUT_FILENO, false);
    is_stdio_ = true;
    return true;
  }
  if (value.rfind("fd:", 0) == 0) {
    std::string digits = value.substr(3);
    bool ok = !digits.empty() && digits.size() <= 9;
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    if (!ok) {
      OperatorMessage("owlgate: OWLGATE_LINE \"" + Printable(value) +
                      "\" is malformed: expected fd:N, a device path or stdio");
      return false;
    }
    int fd = std::atoi(digits.c_str());
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0) {
      OperatorMessage("owlgate: OWLGATE_LINE: descriptor " + digits + " is not open");
      return false;
    }
    // The door keeps every descriptor close-on-exec; a transfer program gets
    // the line only as its standard handles.
    fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    Setup(fd, fd, true);
    return true;
  }
  if (!value.empty() && value[0] == '/') {
    // O_NONBLOCK only for the open itself: a serial port without carrier
    // would otherwise block here.
    int fd = open(value.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      OperatorMessage("owlgate: OWLGATE_LINE: cannot open " + Printable(value) + ": " +
                      std::strerror(errno));
      return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
      close(fd);
      OperatorMessage("owlgate: OWLGATE_LINE: " + Printable(value) +
                      " is not a serial port or terminal");
      return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Setup(fd, fd, true);
    return true;
  }
  OperatorMessage("owlgate: OWLGATE_LINE \"" + Printable(value) +
                  "\" is malformed: expected fd:N, a device path or stdio");
  return false;
}

void CallerLine::Adopt(int fd, bool take_ownership) {
  Close();
  Setup(fd, fd, take_ownership);
}

// Looks at the line without blocking: notes a hang-up, or reads one byte
// ahead (a read of 0 bytes is the only sign of a hang-up on some lines).
void CallerLine::Probe() {
  if (fd_ < 0 || hung_up_ || peeked_ >= 0) return;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return;
  if (p.revents & POLLNVAL) {
    hung_up_ = true;
    return;
  }
  if (p.revents & POLLIN) {
    uint8_t b;
    ssize_t n;
    do {
      n = read(fd_, &b, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
      peeked_ = b;
      return;
    }
    if (n < 0 && errno == EAGAIN) return;
    hung_up_ = true;
    return;
  }
  if (p.revents & (POLLHUP | POLLERR)) hung_up_ = true;
}

// Looks for a hang-up without taking a byte off the line: a byte read
// ahead here would be lost to a transfer program started right after the
// check (the caller's sz or rz speaks first). Sockets report the peer's
// shutdown as POLLRDHUP, terminals and pipes as POLLHUP; a byte that is
// merely waiting says nothing about the carrier.
void CallerLine::ProbeHangup() {
  if (fd_ < 0 || hung_up_) return;
  pollfd p{fd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return;
  if (p.revents & (POLLNVAL | POLLHUP | POLLERR | POLLRDHUP)) hung_up_ = true;
}

bool CallerLine::CarrierPresent() {
  Flush();
  ProbeHangup();
  // SIGHUP/SIGTERM: the launcher says the call is over, whatever the line
  // itself still shows.
  return fd_ >= 0 && !hung_up_ && !HangupSignalled();
}

bool CallerLine::CharReady() {
  Flush();
  Probe();
  return peeked_ >= 0;
}

uint8_t CallerLine::ReadChar() {
  Flush();
  Probe();
  if (peeked_ < 0) return 0;
  uint8_t b = static_cast<uint8_t>(peeked_);
  peeked_ = -1;
  return b;
}

void CallerLine::WriteChar(uint8_t ch) {
  if (fd_ < 0 || hung_up_) return;
  pending_.push_back(static_cast<char>(ch));
  if (pending_.size() >= kFlushThreshold) Flush();
}

void CallerLine::Flush() {
  if (pending_.empty()) return;
  if (fd_ < 0 || hung_up_) {
    pending_.clear();
    return;
  }
  size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n;
    ++write_calls_;
    if (is_socket_) {
      n = send(write_fd_, pending_.data() + done, pending_.size() - done, MSG_NOSIGNAL);
    } else {
      n = write(write_fd_, pending_.data() + done, pending_.size() - done);
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (HangupSignalled()) break;  // SIGHUP/SIGTERM: the call is over
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      // A non-blocking descriptor handed over by the launcher: wait until
      // the peer takes more.
      pollfd p{write_fd_, POLLOUT, 0};
      poll(&p, 1, 1000);
      if (HangupSignalled()) break;
      continue;
    }
    // EPIPE, ECONNRESET, EIO: the peer is gone.
    hung_up_ = true;
    break;
  }
  if (done < pending_.size()) hung_up_ = true;
  pending_.clear();
}

void CallerLine::Hangup() {
  Flush();
  if (fd_ >= 0) {
    if (is_socket_) {
      shutdown(fd_, SHUT_RDWR);
    } else if (is_tty_) {
      // Dropping the speed to 0 drops DTR: the modem hangs up.
      termios tio;
      if (tcgetattr(fd_, &tio) == 0) {
        cfsetospeed(&tio, B0);
        cfsetispeed(&tio, B0);
        tcsetattr(fd_, TCSANOW, &tio);
      }
    }
  }
  hung_up_ = true;
  Close();
}

void CallerLine::Close() {
  Flush();
  if (saved_tty_ != nullptr) {
    if (!hung_up_) tcsetattr(saved_tty_->Fd, TCSANOW, &saved_tty_->Tio);
    delete saved_tty_;
    saved_tty_ = nullptr;
  }
  if (fd_ >= 0 && owns_fd_) {
    close(fd_);
    if (write_fd_ != fd_ && write_fd_ >= 0) close(write_fd_);
  }
  fd_ = -1;
  write_fd_ = -1;
  is_stdio_ = false;
  peeked_ = -1;
}

CallerLine& GetCallerLine() { return DoorContext::Current().Get<CallerLine>(); }

}  // namespace owlgate::platform
