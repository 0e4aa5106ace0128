/*
 * Runs a child program with its standard input and output on one end of a socket pair, while the
 * parent keeps the other end in line_. Start prepares arguments and environment, forks, and sets
 * pid_ and line_, which the other methods work on. Once Wait has reaped the child, further calls
 * to it return true at once and Kill does nothing. The exit code and signal are filled in by the
 * Wait that reaps.
 */
#include "support/background_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace owlgate::testing {
namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0 && !reaped_) {
    Kill(SIGKILL);
    Wait(10);
  }
  CloseLine();
}

bool BackgroundProcess::Start(const BackgroundOptions& o) {
  if (o.Argv.empty()) return false;
  std::vector<std::string> env;
  if (!o.ClearEnv) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool removed = false;
      for (const auto& r : o.EnvRemove) removed = removed || NameOf(entry) == r;
      for (const auto& a : o.EnvAdd) removed = removed || NameOf(entry) == NameOf(a);
      if (!removed) env.push_back(entry);
    }
  }
  // Added last, so a name in both EnvAdd and EnvRemove is still set.
  for (const auto& a : o.EnvAdd) env.push_back(a);
  // All of this is built before the fork: another thread may hold the allocator's lock at that
  // moment, so the child must not allocate.
  std::vector<std::string> argv = o.Argv;
  std::vector<char*> args, envp;
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const int err_fd = o.StderrFile.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                          : open(o.StderrFile.c_str(),
                                                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!o.Cwd.empty() && chdir(o.Cwd.c_str()) != 0) _exit(126);
    // There is no PATH search. A failed exec shows up only in Wait, as exit code 127.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // With this copy left open, line_ would not see end of file when the child exits.
  close(pair[1]);
  if (err_fd >= 0) close(err_fd);
  if (pid_ < 0) {
    close(pair[0]);
    return false;
  }
  line_ = pair[0];
  reaped_ = false;
  return true;
}

bool BackgroundProcess::Wait(double seconds) {
  if (pid_ <= 0) return false;
  if (reaped_) return true;
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    int status = 0;
    const pid_t w = waitpid(pid_, &status, WNOHANG);
    if (w == pid_) {
      reaped_ = true;
      exited_ = WIFEXITED(status);
      exit_code_ = exited_ ? WEXITSTATUS(status) : -1;
      signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return true;
    }
    if (w < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void BackgroundProcess::Kill(int sig) {
  // A pid of -1 would signal every process it may reach, and a reaped number may belong to another
  // process.
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

void BackgroundProcess::CloseLine() {
  if (line_ >= 0) close(line_);
  line_ = -1;
}

}  // namespace owlgate::testing
