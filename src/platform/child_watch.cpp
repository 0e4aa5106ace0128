// The door's side while an outside program runs: its filtered output to
// the operator's screen, the caller's line relayed to and from it, its
// bounds, and the stop of its whole process group.
#include "platform/child_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace owlgate::platform::internal {
namespace {

// The watch and the bounds are looked at this often (ms).
constexpr int kWatchPeriodMs = 100;
// A stopped group gets this long after SIGTERM before SIGKILL (ms).
constexpr int kTermGraceMs = 1000;
// After the program ended: how long what it still wrote may take to reach
// the line (its last acknowledgement), and to drain its output (ms).
constexpr int kDrainMs = 3000;
constexpr size_t kRelayBuffer = 65536;

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void WriteToStandardError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the operator's screen is gone; the run goes on
    done += static_cast<size_t>(n);
  }
}

// The program's filtered output, and its last line for the operator's
// report of an exit code.
class OutputCopy {
 public:
  void Take(const char* bytes, size_t n) {
    const std::string text = FilterOperatorText(std::string_view(bytes, n), pending_cr_);
    WriteToStandardError(text);
    for (char c : text) {
      if (c == '\n') {
        if (!current_.empty()) last_ = current_;
        current_.clear();
      } else if (current_.size() < 512) {
        current_.push_back(c);
      }
    }
  }
  void Finish() {
    if (pending_cr_) WriteToStandardError("\n");
    pending_cr_ = false;
    if (!current_.empty()) last_ = current_;
    current_.clear();
  }
  const std::string& last() const { return last_; }

 private:
  bool pending_cr_ = false;
  std::string current_;
  std::string last_;
};

// One direction of the relay.
struct Pipe {
  std::string Buffer;
  bool Closed = false;  // the reading side reached its end
};

int SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

void RestoreFlags(int fd, int flags) {
  if (fd >= 0 && flags >= 0) fcntl(fd, F_SETFL, flags);
}

ssize_t WriteSome(int fd, const std::string& bytes) {
  ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data(), bytes.size());
  return n;
}

bool Exited(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  // WNOWAIT: the program stays a zombie, so its process group id cannot
  // be given to another process before the rest of the group is killed.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace

void WatchChild(pid_t pid, int filter_fd, int relay_fd, const ChildStdio& stdio,
                ChildResult& result, int& status, bool& reaped) {
  const double start = Now();
  OutputCopy output;
  ChildProgress& progress = result.Progress;
  const bool relay = relay_fd >= 0;
  const int line_in = relay ? stdio.RelayLineIn : -1;
  const int line_out = relay ? stdio.RelayLineOut : -1;
  const int in_flags = relay ? SetNonBlocking(line_in) : -1;
  const int out_flags = relay && line_out != line_in ? SetNonBlocking(line_out) : -1;
  if (relay) SetNonBlocking(relay_fd);
  Pipe to_program;  // from the line
  Pipe to_line;     // from the program
  bool filter_open = filter_fd >= 0;
  double next_watch = start;
  bool stopping = false;
  double kill_at = 0;
  bool exited = false;
  double drain_until = 0;
  char buf[kRelayBuffer];

  for (;;) {
    const double now = Now();
    progress.Seconds = now - start;
    if (!exited && Exited(pid)) {
      exited = true;
      // What is left of the group goes with it: a program never leaves a
      // descendant running on the caller's line or in the node's area.
      kill(-pid, SIGKILL);
      drain_until = now + kDrainMs / 1000.0;
    }
    if (exited) {
      const bool output_done = !filter_open;
      const bool relay_done = !relay || progress.LineHungUp || stopping ||
                              (to_program.Closed && to_line.Buffer.empty()) ||
                              (to_line.Closed && to_line.Buffer.empty());
      if ((output_done && relay_done) || now >= drain_until) break;
    } else if (stopping) {
      if (now >= kill_at) {
        kill(-pid, SIGKILL);
        kill_at = now + 3600;
      }
    } else {
      ChildStop stop = ChildStop::kNone;
      if (stdio.TimeLimitSeconds > 0 && progress.Seconds >= stdio.TimeLimitSeconds) {
        stop = ChildStop::kTimeBound;
      } else if (relay && stdio.FromLineBudget > 0 && progress.FromLine > stdio.FromLineBudget) {
        stop = ChildStop::kLineBudget;
      } else if (stdio.Watch && now >= next_watch) {
        next_watch = now + kWatchPeriodMs / 1000.0;
        if (stdio.Watch(progress)) stop = ChildStop::kWatch;
      }
      if (stop != ChildStop::kNone) {
        result.Stopped = stop;
        stopping = true;
        kill(-pid, SIGTERM);
        kill_at = now + kTermGraceMs / 1000.0;
      }
    }

    pollfd fds[4];
    int n = 0;
    int filter_at = -1, line_in_at = -1, relay_at = -1, line_out_at = -1;
    if (filter_open) {
      filter_at = n;
      fds[n++] = {filter_fd, POLLIN, 0};
    }
    if (relay && !progress.LineHungUp) {
      // Bytes from the line stop at the budget: past it nothing more is
      // read, so nothing more can reach the program.
      const bool budget_left =
          stdio.FromLineBudget <= 0 || progress.FromLine <= stdio.FromLineBudget;
      short in_events = 0;
      if (!stopping && !exited && !to_program.Closed && budget_left &&
          to_program.Buffer.size() < kRelayBuffer)
        in_events |= POLLIN;
      if (line_in == line_out && !to_line.Buffer.empty()) in_events |= POLLOUT;
      line_in_at = n;
      fds[n++] = {line_in, in_events, 0};
      if (line_out != line_in) {
        line_out_at = n;
        fds[n++] = {line_out, static_cast<short>(to_line.Buffer.empty() ? 0 : POLLOUT), 0};
      }
    }
    if (relay && !(to_line.Closed && to_program.Buffer.empty())) {
      short events = 0;
      if (!to_line.Closed && to_line.Buffer.size() < kRelayBuffer) events |= POLLIN;
      if (!to_program.Buffer.empty() && !exited) events |= POLLOUT;
      relay_at = n;
      fds[n++] = {relay_fd, events, 0};
    }
    int timeout = kWatchPeriodMs;
    if (!exited && !stopping && stdio.Watch) {
      timeout = static_cast<int>((next_watch - Now()) * 1000) + 1;
      if (timeout < 1) timeout = 1;
      if (timeout > kWatchPeriodMs) timeout = kWatchPeriodMs;
    }
    // The first second looks more often: most programs the door runs end
    // within it, and nothing else tells the door they did.
    if (progress.Seconds < 1 && timeout > 10) timeout = 10;
    if (exited) timeout = 20;
    const int r = poll(fds, static_cast<nfds_t>(n), timeout);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;

    if (filter_at >= 0 && fds[filter_at].revents != 0) {
      const ssize_t got = read(filter_fd, buf, sizeof buf);
      if (got > 0) {
        output.Take(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        filter_open = false;
      }
    }
    if (line_in_at >= 0) {
      const short ev = fds[line_in_at].revents;
      if (ev & POLLIN) {
        size_t room = kRelayBuffer - to_program.Buffer.size();
        if (stdio.FromLineBudget > 0) {
          // One byte past the budget is read, so that the budget's being
          // passed is seen; it is never handed on.
          const int64_t left = stdio.FromLineBudget + 1 - progress.FromLine;
          if (left < static_cast<int64_t>(room)) room = static_cast<size_t>(left);
        }
        const ssize_t got = read(line_in, buf, room);
        if (got > 0) {
          progress.FromLine += got;
          const size_t keep =
              stdio.FromLineBudget > 0 && progress.FromLine > stdio.FromLineBudget
                  ? static_cast<size_t>(got) -
                        static_cast<size_t>(progress.FromLine - stdio.FromLineBudget)
                  : static_cast<size_t>(got);
          to_program.Buffer.append(buf, keep);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          progress.LineHungUp = true;
        }
      } else if (ev & (POLLHUP | POLLERR | POLLNVAL)) {
        progress.LineHungUp = true;
      }
    }
    const int out_at = line_out_at >= 0 ? line_out_at : line_in_at;
    if (out_at >= 0 && (fds[out_at].revents & POLLOUT) && !to_line.Buffer.empty()) {
      const ssize_t put = WriteSome(line_out, to_line.Buffer);
      if (put > 0) {
        to_line.Buffer.erase(0, static_cast<size_t>(put));
        progress.ToLine += put;
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        progress.LineHungUp = true;
      }
    }
    if (out_at >= 0 && (fds[out_at].revents & (POLLERR | POLLNVAL))) progress.LineHungUp = true;
    if (relay_at >= 0) {
      const short ev = fds[relay_at].revents;
      if (ev & POLLIN) {
        const ssize_t got = read(relay_fd, buf, kRelayBuffer - to_line.Buffer.size());
        if (got > 0) {
          to_line.Buffer.append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          to_line.Closed = true;
        }
      } else if (ev & (POLLHUP | POLLERR)) {
        to_line.Closed = true;
      }
      if ((ev & POLLOUT) && !to_program.Buffer.empty()) {
        const ssize_t put = WriteSome(relay_fd, to_program.Buffer);
        if (put > 0) {
          to_program.Buffer.erase(0, static_cast<size_t>(put));
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
          to_program.Buffer.clear();
          to_program.Closed = true;
        }
      }
    }
  }
  output.Finish();
  result.LastLine = output.last();
  RestoreFlags(line_in, in_flags);
  RestoreFlags(line_out, out_flags);
  kill(-pid, SIGKILL);
  for (;;) {
    const pid_t w = waitpid(pid, &status, 0);
    if (w == pid) {
      reaped = true;
      break;
    }
    if (w < 0 && errno != EINTR) break;
  }
}

}  // namespace owlgate::platform::internal
