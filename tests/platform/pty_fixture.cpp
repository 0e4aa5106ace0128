/*
 * Opens a pseudo terminal, runs a test body on its slave side in a forked child, and gathers what
 * the child writes from the master side. Spawn returns the pid that Wait needs, and Wait calls
 * Drain, which appends to output_.
 */
#include "pty_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace owlgate::testing {

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    std::perror("posix_openpt");
    std::abort();
  }
  slave_path_ = ptsname(master_);
  slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    std::perror("open pty slave");
    std::abort();
  }
}

PseudoTerminal::~PseudoTerminal() {
  close(master_);
  close(slave_);
}

int PseudoTerminal::Spawn(const std::function<int()>& body) {
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(null_fd, 2);
    _exit(body());
  }
  return pid;
}

int PseudoTerminal::Wait(int pid, double time_limit_seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int>(time_limit_seconds * 1000));
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    // Reading while waiting keeps a child with much output from blocking on a full terminal.
    Drain(2);
  }
  Drain(0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PseudoTerminal::Drain(int timeout_ms) {
  char buf[4096];
  while (true) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    output_.append(buf, static_cast<size_t>(n));
    // Only the first poll may wait; later rounds take what is already there.
    timeout_ms = 0;
  }
}

}  // namespace owlgate::testing
