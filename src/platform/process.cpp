#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "platform/child_exec.h"
#include "platform/child_watch.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/line.h"

extern char** environ;

namespace owlgate::platform {

namespace {

DosStatus StartErrorCode(int err) {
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

// Closes every descriptor from 3 up but the ones in `keep` (ascending,
// -1 entries ignored).
void CloseAllBut(int keep_a, int keep_b) {
  int keep[2] = {keep_a < keep_b ? keep_a : keep_b, keep_a < keep_b ? keep_b : keep_a};
  unsigned next = 3;
  for (int k : keep) {
    if (k < 3) continue;
    CloseRange(next, static_cast<unsigned>(k) - 1);
    next = static_cast<unsigned>(k) + 1;
  }
  CloseRange(next, ~0u);
}

void CloseDescriptorPair(int fds[2]) {
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) close(fds[i]);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// tmpfs options for a bound of `bytes`: the size, rounded up to whole
// pages by the kernel, plus one relay buffer's worth so that a packet of
// exactly the bound still fits; mode 0700.
std::string QuotaMountOptions(int64_t bytes) {
  return "size=" + std::to_string(bytes + 65536) + ",mode=0700";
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
  int relay[2] = {-1, -1};  // [0] the door's end, [1] the program's
  const bool relayed = stdio.RelayLineIn >= 0 && stdio.RelayLineOut >= 0;
  if (relayed && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, relay) != 0) {
    result.StartError = StartErrorCode(errno);
    CloseDescriptorPair(filter);
    return result;
  }
  const bool quota = !stdio.QuotaDirectory.empty() && stdio.QuotaBytes > 0;
  int quota_status[2] = {-1, -1};
  if (quota && pipe2(quota_status, O_CLOEXEC) != 0) {
    result.StartError = StartErrorCode(errno);
    CloseDescriptorPair(filter);
    CloseDescriptorPair(relay);
    return result;
  }
  const std::string mount_options = QuotaMountOptions(stdio.QuotaBytes);
  const std::string keep_path = stdio.QuotaDirectory + "/" + stdio.QuotaKeep;
  int report[2];  // the child writes its exec errno here; EOF means it ran
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.StartError = StartErrorCode(errno);
    CloseDescriptorPair(filter);
    CloseDescriptorPair(relay);
    CloseDescriptorPair(quota_status);
    return result;
  }
  const pid_t door = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    CloseDescriptorPair(filter);
    CloseDescriptorPair(relay);
    CloseDescriptorPair(quota_status);
    result.StartError = StartErrorCode(err);
    return result;
  }
  if (pid == 0) {
    // A session and process group of its own: no controlling terminal, so
    // a password prompt on /dev/tty fails instead of waiting on the
    // operator's console, and the door can stop the whole group.
    setsid();
    internal::EndGroupWithTheDoor(door);
    // Lift the requested handles above 2 first, so that a request such as
    // "out = 0" is not clobbered by an earlier dup2.
    const int out = stdio.Out == kFilteredOperatorScreen ? filter[1] : stdio.Out;
    int src[3] = {relayed ? relay[1] : stdio.In, relayed ? relay[1] : out,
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
    int status_fd = quota ? fcntl(quota_status[1], F_DUPFD_CLOEXEC, 10) : -1;
    // The door ignores SIGPIPE and catches SIGHUP/SIGTERM; the program gets
    // the ordinary dispositions and an empty signal mask.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    CloseAllBut(rep, status_fd);
    internal::ExecPlan plan;
    plan.Argv = args.data();
    plan.Envp = envp.data();
    plan.Directory = stdio.Directory.empty() ? nullptr : stdio.Directory.c_str();
    plan.FileSizeLimit = stdio.FileSizeLimit;
    plan.ReportFd = rep;
    if (quota) {
      internal::RunInQuota(plan, stdio.QuotaDirectory.c_str(), stdio.QuotaKeep.c_str(),
                           keep_path.c_str(), mount_options.c_str(), status_fd, stdio.QuotaBytes);
    }
    internal::RunKept(plan);
  }
  close(report[1]);
  if (filtered) close(filter[1]);
  if (relayed) close(relay[1]);
  if (quota) close(quota_status[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  bool reaped = false;
  internal::WatchChild(pid, filtered ? filter[0] : -1, relayed ? relay[0] : -1, stdio, result,
                       status, reaped);
  if (filtered) close(filter[0]);
  if (relayed) close(relay[0]);
  if (quota) {
    internal::QuotaStatus qs;
    ssize_t n;
    do {
      n = read(quota_status[0], &qs, sizeof qs);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof qs)) {
      result.QuotaByKernel = qs.ByKernel != 0;
      result.QuotaReached = qs.Reached != 0;
      result.CopyOutError = qs.CopyErrno;
    }
    close(quota_status[0]);
  }
  // An archiver may have written to the operator's terminal.
  ConsoleInvalidate();
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    result.StartError = StartErrorCode(child_errno);
    return result;
  }
  result.Started = true;
  if (reaped && WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (reaped && WIFSIGNALED(status)) {
    result.Termination = 1;  // ended by a signal: DOS's Ctrl-C termination
    result.Signal = WTERMSIG(status);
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
