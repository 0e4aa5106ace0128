/*
 * Gives tests scoped resources on the host (directories, environment variables, descriptors) and
 * runs code in child processes whose output, exit and CPU time are captured. The scoped classes
 * take their resource in the constructor, abort the test program if a directory, chdir or socket
 * pair cannot be had, and undo the change in the destructor. Both ways of starting a child build
 * three pipes, fork, wire the pipes to descriptors 0 to 2 and hand over to Supervise, which feeds,
 * drains, times and reaps it. A descriptor of -1 means closed or given away, so later cleanup
 * skips it.
 */
#include "support/test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace owlgate::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A writable array, because mkdtemp puts the chosen name over the X's in place.
  char tmpl[] = "/tmp/owlgate-test-XXXXXX";
  char* made = mkdtemp(tmpl);
  if (made == nullptr) {
    std::perror("mkdtemp");
    // Going on with an empty path_ would make File("x") name "/x" in the host's root directory.
    std::abort();
  }
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable first so read-only fixtures do not stay behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Deleting an entry needs write and search rights on its directory, not on the entry, so plain
    // files are left alone. Links are skipped because permissions() follows them and would change
    // a target outside the tree. The change comes before the increment that descends into the
    // directory.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The iterator visits only what is below path_, so the top directory needs its own change.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& relative) const { return path_ + "/" + relative; }

ScopedChdir::ScopedChdir(const std::string& dir) {
  char buf[4096];
  // If this fails, old_ stays empty and the destructor leaves the working directory as it is.
  if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
  if (chdir(dir.c_str()) != 0) {
    std::perror(("chdir " + dir).c_str());
    std::abort();
  }
}

ScopedChdir::~ScopedChdir() {
  if (!old_.empty() && chdir(old_.c_str()) != 0) std::perror("chdir back");
}

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : name_(name) {
  // The value is copied before setenv, which may invalidate getenv's pointer. A variable that was
  // set but empty comes back empty, not unset.
  if (const char* v = getenv(name.c_str())) old_ = v;
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::path p(path);
  // A bare file name has no parent to create. An error here is not reported by itself: the open
  // below then fails and gives false.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  // For an empty file this sets the fail bit of ss, not of f, so the result is still true with
  // empty bytes.
  ss << f.rdbuf();
  bytes = ss.str();
  return true;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  ReadFileBytes(path, bytes);
  return bytes;
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& n : DirectoryEntries(dir)) files[n] = ReadFileBytes(dir + "/" + n);
  return files;
}

std::string OnDriveC(const std::string& host) {
  // "/tmp/a" becomes "C:\tmp\a".
  std::string dos = "C:" + host;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

SocketPair::SocketPair() {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
    std::perror("socketpair");
    std::abort();
  }
}

SocketPair::~SocketPair() {
  CloseDoor();
  ClosePeer();
}

int SocketPair::ReleaseDoor() { return std::exchange(fds_[0], -1); }
int SocketPair::ReleasePeer() { return std::exchange(fds_[1], -1); }
void SocketPair::CloseDoor() {
  if (fds_[0] >= 0) close(std::exchange(fds_[0], -1));
}
void SocketPair::ClosePeer() {
  if (fds_[1] >= 0) close(std::exchange(fds_[1], -1));
}

bool SocketPair::PeerSend(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, so done moves on by what was taken and the loop offers
    // the rest.
    ssize_t n = send(fds_[1], bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

long WriteWithoutSigpipe(int fd, const void* data, size_t size) {
  // SIGPIPE is blocked in this thread only for the write; one the write
  // raised is taken back before the old mask returns, so it is never
  // delivered, and other threads and later children see no change.
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  // A SIGPIPE already pending before the write belongs to someone else and must stay pending.
  // Standard signals do not queue, so one raised by the write would merge with it, and taking it
  // back would lose both.
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  const ssize_t n = write(fd, data, size);
  const int saved = errno;
  if (n < 0 && saved == EPIPE && !was_pending) {
    // The zero timeout makes sigtimedwait a check that does not wait; only an interruption repeats
    // it.
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  // The calls since the write may have changed errno, and Supervise decides from it whether to
  // close the child's input.
  errno = saved;
  return static_cast<long>(n);
}

// The timeout starts anew for each wait: with 2000 ms, a byte every 1500 ms keeps the loop going
// until count is reached.
std::string ReadFromFd(int fd, size_t count, int timeout_ms) {
  std::string got;
  char buf[4096];
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    // Never reads past count, so later bytes stay for the next call. A count of 5000 asks for at
    // most 4096, then 904 if the first read was full.
    size_t want = std::min(sizeof buf, count - got.size());
    ssize_t n = read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::string SocketPair::PeerReceive(size_t count, int timeout_ms) {
  return ReadFromFd(fds_[1], count, timeout_ms);
}

std::string SocketPair::PeerReceiveAll(int timeout_ms) {
  return ReadFromFd(fds_[1], static_cast<size_t>(-1), timeout_ms);
}

namespace {

// Owns both ends. Code that closes one early must set it to -1, or the destructor would close a
// number that may be in use again.
struct Pipe {
  int R = -1, W = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      std::perror("pipe2");
      std::abort();
    }
    R = fds[0];
    W = fds[1];
  }
  ~Pipe() {
    if (R >= 0) close(R);
    if (W >= 0) close(W);
  }
};

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Puts `fd` on `target` in the child, keeping it open across exec.
void DupTo(int fd, int target) {
  // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
  // cleared directly.
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

// Pumps the stdin bytes in and stdout/stderr out until the child ends (or
// is killed for its time limit), then reaps it.
ChildOutcome Supervise(pid_t pid, Pipe& in, Pipe& out, Pipe& err,
                       const std::optional<std::string>& stdin_bytes, double time_limit) {
  ChildOutcome o;
  o.Started = true;
  // The parent must drop its copies of the child's ends: while it held a write end, reading that
  // pipe would never reach end of stream.
  close(std::exchange(out.W, -1));
  close(std::exchange(err.W, -1));
  close(std::exchange(in.R, -1));
  size_t in_done = 0;
  std::string in_data = stdin_bytes.value_or("");
  if (!stdin_bytes || in_data.empty()) close(std::exchange(in.W, -1));
  // A blocking write could hang on a child that is itself blocked on a full output pipe.
  if (in.W >= 0) SetNonBlocking(in.W);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int64_t>(time_limit * 1000));
  bool killed = false;
  while (out.R >= 0 || err.R >= 0) {
    pollfd p[3];
    int n = 0;
    int idx_out = -1, idx_err = -1, idx_in = -1;
    // Each idx is the pipe's slot in p for this round, or -1 if it is closed. With only err and in
    // open, they get slots 0 and 1.
    if (out.R >= 0) idx_out = n, p[n++] = {out.R, POLLIN, 0};
    if (err.R >= 0) idx_err = n, p[n++] = {err.R, POLLIN, 0};
    if (in.W >= 0) idx_in = n, p[n++] = {in.W, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      if (!killed) {
        kill(pid, SIGKILL);
        killed = true;
        o.TimedOut = true;
      }
      left = 1000;  // drain what is left after the kill
    }
    // Waits at most a second, then looks at the deadline again. After the kill, a quiet second
    // ends the loop even if a descendant of the child still holds the pipes open.
    int r = poll(p, static_cast<nfds_t>(n), static_cast<int>(std::min<int64_t>(left, 1000)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) {
      if (killed) break;
      continue;
    }
    char buf[8192];
    auto drain = [&](int idx, Pipe& pp, std::string& sink) {
      // A hangup also leads to a read, since output may still be buffered; the pipe is closed only
      // when read reports the end or an error.
      if (idx < 0 || !(p[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(pp.R, buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(std::exchange(pp.R, -1));
      }
    };
    drain(idx_out, out, o.Out);
    drain(idx_err, err, o.Err);
    if (idx_in >= 0 && (p[idx_in].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = WriteWithoutSigpipe(in.W, in_data.data() + in_done, in_data.size() - in_done);
      if (put > 0) in_done += static_cast<size_t>(put);
      // A full pipe or an interruption keeps the input open for the next round. If 65536 of 100000
      // bytes were taken, that round offers the other 34464. Other errors, such as EPIPE, end the
      // feeding.
      if ((put < 0 && errno != EINTR && errno != EAGAIN) || in_done == in_data.size()) {
        close(std::exchange(in.W, -1));
      }
    }
  }
  if (in.W >= 0) close(std::exchange(in.W, -1));
  int status = 0;
  rusage ru{};
  while (true) {
    // A child can close its outputs and run on, so the wait polls and the deadline still applies.
    // After SIGKILL it can block.
    pid_t w = wait4(pid, &status, killed ? 0 : WNOHANG, &ru);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (w == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        killed = true;
        o.TimedOut = true;
      } else {
        usleep(2000);
      }
    }
  }
  if (WIFEXITED(status)) {
    o.Exited = true;
    o.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    o.Signal = WTERMSIG(status);
  }
  o.CpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return o;
}

}  // namespace

ChildOutcome RunChild(const ChildOptions& options) {
  ChildOutcome o;
  if (options.Argv.empty()) return o;
  // Prepare everything that allocates before fork.
  std::vector<std::string> env_strings;
  if (!options.ClearEnv) {
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  }
  // Matches the whole name up to "=", so dropping PATH leaves PATH_EXTRA in place.
  auto drop = [&](const std::string& name) {
    std::erase_if(env_strings, [&](const std::string& s) {
      return s.size() > name.size() && s.compare(0, name.size(), name) == 0 &&
             s[name.size()] == '=';
    });
  };
  for (const auto& n : options.EnvRemove) drop(n);
  for (const auto& kv : options.EnvAdd) {
    drop(kv.substr(0, kv.find('=')));
    env_strings.push_back(kv);
  }
  std::vector<char*> envp;
  // These pointers lead into env_strings, which must not change from here until execve.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = options.Argv;
  std::vector<char*> argv;
  for (auto& s : argv_copy) argv.push_back(s.data());
  argv.push_back(nullptr);

  Pipe in, out, err;
  int null_fd = -1;
  if (!options.StdinBytes && options.StdinFd < 0) {
    null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  pid_t pid = fork();
  if (pid < 0) {
    if (null_fd >= 0) close(null_fd);
    return o;
  }
  if (pid == 0) {
    int in_fd = options.StdinBytes ? in.R : (options.StdinFd >= 0 ? options.StdinFd : null_fd);
    // Move the child's future 0/1/2 out of the way of the low numbers first.
    int a = fcntl(in_fd, F_DUPFD_CLOEXEC, 100);
    // A pipe end may itself be numbered 0 to 2 if the test began with those closed, and the dup2
    // calls would overwrite it. The copies at 100 and up close on exec; those made by dup2 stay
    // open.
    int b = fcntl(out.W, F_DUPFD_CLOEXEC, 100);
    int c = fcntl(err.W, F_DUPFD_CLOEXEC, 100);
    dup2(a, 0);
    dup2(b, 1);
    dup2(c, 2);
    for (int fd : options.PassFds) DupTo(fd, fd);
    // _exit keeps the child from running the test program's exit handlers or flushing its copied
    // buffers. The parent sees a failed chdir or exec as exit code 127.
    if (!options.Cwd.empty() && chdir(options.Cwd.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (null_fd >= 0) close(null_fd);
  return Supervise(pid, in, out, err, options.StdinBytes, options.TimeLimitSeconds);
}

namespace internal {

ChildOutcome ForkAndCapture(const std::function<int()>& body, double time_limit,
                            const std::optional<std::string>& stdin_bytes) {
  Pipe in, out, err;
  int null_fd = stdin_bytes ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Text still buffered at the fork would be copied into the child and turn up in its captured
  // output.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    int in_fd = stdin_bytes ? in.R : null_fd;
    // No exec follows, so close-on-exec does not close the parent's ends:
    // the child must drop them or it never sees its standard input end.
    close(in.W);
    close(out.R);
    close(err.R);
    dup2(in_fd, 0);
    dup2(out.W, 1);
    dup2(err.W, 2);
    int code = body();
    // _exit does not flush stdio, so what body printed must be pushed into the pipes first.
    fflush(stdout);
    fflush(stderr);
    // Only the low 8 bits reach the parent: a body returning -1 is seen as 255.
    _exit(code);
  }
  if (null_fd >= 0) close(null_fd);
  return Supervise(pid, in, out, err, stdin_bytes, time_limit);
}

}  // namespace internal

}  // namespace owlgate::testing
