/*
 * Runs one program to its end and passes stop requests on to it. The signal handlers only note the
 * request and write a byte to a pipe; the loop in RunSupervisedChild, woken by that byte, does the
 * reaping, forwarding and killing. A second pipe tells the starter whether execve worked. The
 * request flag and the wake descriptor are shared by the whole process, as signal dispositions
 * are, so calls must not overlap.
 */
#include "platform/supervised_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace owlgate::platform {
namespace {

volatile std::sig_atomic_t g_stop_request = 0;
// Written by the handler, read by the wait loop: a byte in this pipe wakes
// the loop at once (the self-pipe), so no request waits for a timeout.
int g_wake_fd = -1;

extern "C" void OnStopRequest(int sig) {
  // The first request wins; later ones still wake the loop but do not replace it.
  if (g_stop_request == 0) g_stop_request = sig;
  // The handler may interrupt code that is about to read errno, so write must not change it.
  const int saved = errno;
  if (g_wake_fd >= 0) {
    const char b = 1;
    ssize_t ignored = write(g_wake_fd, &b, 1);
    (void)ignored;
  }
  errno = saved;
}

extern "C" void OnChildEnded(int) {
  const int saved = errno;
  if (g_wake_fd >= 0) {
    const char b = 0;
    ssize_t ignored = write(g_wake_fd, &b, 1);
    (void)ignored;
  }
  errno = saved;
}

constexpr int kCaught[] = {SIGHUP, SIGTERM, SIGINT};

struct SavedDispositions {
  struct sigaction Old[3];
  struct sigaction OldPipe;
  struct sigaction OldChild;
};

void CatchStopRequests(SavedDispositions& saved) {
  struct sigaction on {};
  on.sa_handler = OnStopRequest;
  sigemptyset(&on.sa_mask);
  on.sa_flags = 0;
  for (int i = 0; i < 3; ++i) sigaction(kCaught[i], &on, &saved.Old[i]);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, &saved.OldPipe);
  struct sigaction child {};
  child.sa_handler = OnChildEnded;
  sigemptyset(&child.sa_mask);
  child.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &child, &saved.OldChild);
}

void RestoreDispositions(const SavedDispositions& saved) {
  for (int i = 0; i < 3; ++i) sigaction(kCaught[i], &saved.Old[i], nullptr);
  sigaction(SIGPIPE, &saved.OldPipe, nullptr);
  sigaction(SIGCHLD, &saved.OldChild, nullptr);
}

// Async-signal-safe: closes every descriptor above 2 except `keep` and `rep`.
void CloseOthers(int keep, int rep) {
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (long fd = 3; fd < max; ++fd)
    if (fd != keep && fd != rep) close(static_cast<int>(fd));
}

}  // namespace

std::string ErrnoText(int err) { return std::strerror(err); }

SupervisedChildEnd RunSupervisedChild(const SupervisedChildOptions& options) {
  SupervisedChildEnd end;
  if (options.Argv.empty() || options.Argv[0].empty()) {
    end.StartErrno = ENOENT;
    return end;
  }
  // Built before fork: the child only calls async-signal-safe functions.
  std::vector<std::string> env = options.Env;
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv = options.Argv;
  std::vector<char*> args;
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    end.StartErrno = errno;
    return end;
  }
  int report[2];  // the child writes its exec errno here; EOF means it ran
  if (pipe2(report, O_CLOEXEC) != 0) {
    end.StartErrno = errno;
    close(wake[0]);
    close(wake[1]);
    return end;
  }
  // Flag and pipe are set before the handlers go in, and those before fork: a request left from an
  // earlier run is not passed on, and one arriving during the start waits for the loop.
  g_stop_request = 0;
  g_wake_fd = wake[1];
  SavedDispositions saved;
  CatchStopRequests(saved);

  const pid_t pid = fork();
  if (pid == 0) {
    // The ordinary dispositions and an empty signal mask for the child.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    for (int sig : kCaught) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int err = 0;
    if (options.ErrFd >= 0 && dup2(options.ErrFd, 2) < 0) err = errno;
    for (int i = 0; i < 3; ++i) fcntl(i, F_SETFD, 0);
    if (options.KeepFd > 2) fcntl(options.KeepFd, F_SETFD, 0);
    // report[1] stays open but keeps its close-on-exec flag: a successful execve closes it and the
    // starter reads end of file.
    CloseOthers(options.KeepFd, report[1]);
    // The change of directory comes before execve, so a relative Argv[0] is looked up from
    // Directory.
    if (err == 0 && !options.Directory.empty() && chdir(options.Directory.c_str()) != 0)
      err = errno;
    if (err == 0) {
      execve(args[0], args.data(), envp.data());
      err = errno;
    }
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  if (pid < 0) {
    end.StartErrno = errno;
  } else {
    // While the starter held its own write end, the read below would never see end of file.
    close(report[1]);
    report[1] = -1;
    int child_errno = 0;
    ssize_t got;
    do {
      got = read(report[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    end.Started = got != static_cast<ssize_t>(sizeof child_errno);
    if (!end.Started) end.StartErrno = child_errno;

    using Clock = std::chrono::steady_clock;
    Clock::time_point kill_at{};
    int status = 0;
    for (;;) {
      const pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (w < 0 && errno != EINTR) break;
      // One request is sent on, once. With GraceSeconds 10, a SIGTERM forwarded at second 3 sets
      // kill_at to second 13; a child still there is killed on the first pass after that, about
      // half a second late at most because of the poll timeout.
      if (g_stop_request != 0 && end.Forwarded == 0) {
        end.Forwarded = g_stop_request;
        kill(pid, end.Forwarded);
        kill_at = Clock::now() + std::chrono::seconds(options.GraceSeconds);
      }
      if (end.Forwarded != 0 && !end.Killed && Clock::now() >= kill_at) {
        kill(pid, SIGKILL);
        end.Killed = true;
      }
      // Woken at once by a stop request or the child's end (SIGCHLD); the
      // timeout only bounds a wake-up lost to a full pipe.
      pollfd p{wake[0], POLLIN, 0};
      poll(&p, 1, 500);
      char drain[16];
      // Emptying the pipe keeps poll from returning at once on old bytes; the read end is
      // non-blocking, so the loop ends when nothing is left.
      while (read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    // After a failed execve the status is just the forked copy's own 127, so it is not reported.
    if (end.Started) {
      if (WIFEXITED(status)) {
        end.Exited = true;
        end.ExitCode = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        end.Signal = WTERMSIG(status);
      }
    }
  }
  // The handlers are taken out before the pipe closes, so none writes to a closed descriptor.
  RestoreDispositions(saved);
  g_wake_fd = -1;
  close(wake[0]);
  close(wake[1]);
  close(report[0]);
  if (report[1] >= 0) close(report[1]);
  return end;
}

}  // namespace owlgate::platform
