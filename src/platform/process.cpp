#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/line.h"

extern char** environ;

namespace owlgate::platform {

namespace {

int StartErrorCode(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOMEM:
    case E2BIG:
      return 8;  // insufficient memory
    case ENOEXEC:
      return 11;  // invalid format
    default:
      return 5;
  }
}

// Closes every descriptor from 3 up except `keep` (the exec report pipe,
// itself close-on-exec). Everything the door opens is close-on-exec
// already; this also covers descriptors a library opened without the flag,
// so a child really gets only 0, 1 and 2. Async-signal-safe.
void CloseRange(unsigned first, unsigned last) {
  if (first > last) return;
#ifdef SYS_close_range
  if (syscall(SYS_close_range, first, last, 0u) == 0) return;
#endif
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (long fd = first; fd < max && fd <= static_cast<long>(last); ++fd)
    close(static_cast<int>(fd));
}

void CloseAllBut(int keep) {
  if (keep < 3) {
    CloseRange(3, ~0u);
    return;
  }
  CloseRange(3, static_cast<unsigned>(keep) - 1);
  CloseRange(static_cast<unsigned>(keep) + 1, ~0u);
}

void CloseDescriptorPair(int fds[2]) {
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) close(fds[i]);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

// Copies what the child writes to the filter pipe onto the door's standard
// error, filtered, until every writer has closed it. A program that leaves
// a descendant holding the pipe after it ended does not keep the door
// waiting: once the child itself has ended, what is there is read and the
// copy stops. Returns true (with `status`) when it reaped the child.
bool CopyFilteredOutput(int fd, pid_t pid, int& status) {
  bool pending_cr = false;
  bool reaped = false;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, reaped ? 0 : 200);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      WriteToStandardError(
          FilterOperatorText(std::string_view(buf, static_cast<size_t>(n)), pending_cr));
      continue;
    }
    if (r < 0 || reaped) break;
    reaped = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (pending_cr) WriteToStandardError("\n");
  return reaped;
}

}  // namespace

std::string FilterOperatorText(std::string_view bytes, bool& pending_cr) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (pending_cr) {
      out.push_back('\n');
      pending_cr = false;
      if (c == '\n') continue;
    }
    if (c == '\r') {
      pending_cr = true;
    } else if (u >= 0x20 || c == '\n') {
      out.push_back(c);
    }
  }
  return out;
}

ChildResult RunProgram(const std::vector<std::string>& argv, const ChildStdio& stdio,
                       const std::vector<std::string>& env) {
  ChildResult result;
  if (argv.empty() || argv[0].empty()) {
    result.StartError = 2;
    return result;
  }
  // Everything the caller and the operator should have seen before the
  // program takes over the line.
  GetCallerLine().Flush();
  ConsoleRefresh();
  std::fflush(stdout);
  std::fflush(stderr);

  // Built before fork: the child only calls async-signal-safe functions.
  std::vector<std::string> env_strings = env;
  if (env_strings.empty()) env_strings = EnvironmentCopy();
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  if (!stdio.Directory.empty() && argv_copy[0][0] != '/') {
    // The child changes directory before exec: a relative program path
    // still means the one the door sees.
    char* here = getcwd(nullptr, 0);
    if (here != nullptr) {
      argv_copy[0] = std::string(here) + "/" + argv_copy[0];
      std::free(here);
    }
  }
  std::vector<char*> args;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int filter[2] = {-1, -1};  // the child's filtered output, read by the door
  const bool filtered =
      stdio.Out == kFilteredOperatorScreen || stdio.Err == kFilteredOperatorScreen;
  if (filtered && pipe2(filter, O_CLOEXEC) != 0) {
    result.StartError = StartErrorCode(errno);
    return result;
  }
  int report[2];  // the child writes its exec errno here; EOF means it ran
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.StartError = StartErrorCode(errno);
    CloseDescriptorPair(filter);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    CloseDescriptorPair(filter);
    result.StartError = StartErrorCode(err);
    return result;
  }
  if (pid == 0) {
    // Lift the requested handles above 2 first, so that a request such as
    // "out = 0" is not clobbered by an earlier dup2.
    int src[3] = {stdio.In, stdio.Out == kFilteredOperatorScreen ? filter[1] : stdio.Out,
                  stdio.Err == kFilteredOperatorScreen ? filter[1] : stdio.Err};
    int moved[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
      if (src[i] >= 0) moved[i] = fcntl(src[i], F_DUPFD, 10);
    }
    for (int i = 0; i < 3; ++i) {
      if (moved[i] >= 0) dup2(moved[i], i);
    }
    for (int i = 0; i < 3; ++i) fcntl(i, F_SETFD, 0);
    int rep = fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    // The door ignores SIGPIPE and catches SIGHUP/SIGTERM; the program gets
    // the ordinary dispositions and an empty signal mask.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    CloseAllBut(rep);
    int err = 0;
    // A directory the child cannot enter is DOS's "path not found".
    if (!stdio.Directory.empty() && chdir(stdio.Directory.c_str()) != 0) err = ENOTDIR;
    if (err == 0 && stdio.FileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(stdio.FileSizeLimit),
                         static_cast<rlim_t>(stdio.FileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) err = errno;
    }
    if (err == 0) {
      execve(args[0], args.data(), envp.data());
      err = errno;
    }
    ssize_t ignored = write(rep, &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  pid_t w = -1;
  if (filtered) {
    close(filter[1]);
    if (CopyFilteredOutput(filter[0], pid, status)) w = pid;
    close(filter[0]);
  }
  while (w != pid) {
    w = waitpid(pid, &status, 0);
    if (w < 0 && errno != EINTR) break;
  }
  // An archiver may have written to the operator's terminal.
  ConsoleInvalidate();
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    result.StartError = StartErrorCode(child_errno);
    return result;
  }
  result.Started = true;
  if (w == pid && WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (w == pid && WIFSIGNALED(status)) {
    result.Termination = 1;  // ended by a signal: DOS's Ctrl-C termination
  }
  return result;
}

std::string CommandProcessorPath() {
  std::string comspec;
  if (!GetEnv("COMSPEC", comspec) || FirstWord(comspec).empty()) return "/bin/sh";
  std::string host;
  if (ResolveDosPath(FirstWord(comspec), host) != 0) return std::string(FirstWord(comspec));
  return host;
}

bool CommandProcessorIsPosixShell() {
  const std::string base = LowerStr(BaseName(CommandProcessorPath()));
  // A DOS-style processor (COMMAND.COM, 4DOS) takes "/C"; everything that
  // looks like a POSIX shell takes "-c".
  return !(base.rfind("command", 0) == 0 || base.rfind("4dos", 0) == 0 ||
           base.rfind("cmd", 0) == 0 || base.rfind("ndos", 0) == 0);
}

ChildResult RunCommandProcessor(const std::string& command, const ChildStdio& stdio) {
  std::string shell = CommandProcessorPath();
  std::string sw = CommandProcessorIsPosixShell() ? "-c" : "/C";
  return RunProgram({shell, sw, command}, stdio);
}

bool GetEnv(const std::string& name, std::string& value) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return false;
  value = v;
  return true;
}

bool SetEnv(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::vector<std::string> EnvironmentCopy() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

int OpenNullInput() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace owlgate::platform
