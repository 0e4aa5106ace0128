// The forked child's side of RunProgram. ExecPlanned: the program's
// directory, its file-size bound, exec. RunInQuota: the size-bounded
// directory an outside program may write: a tmpfs of the
// bound's size mounted over the directory in a mount namespace that only
// the program's process group sees. The kernel refuses every write past
// the bound (ENOSPC), whatever the number of files or their compression
// ratio. What the program leaves at the top level is copied into the real
// directory afterwards, regular files only, through a descriptor opened
// before the mount; the namespace, and the tmpfs with it, goes when the
// group ends. Runs in the forked child: system calls only, no allocation.
#include "platform/child_exec.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace owlgate::platform::internal {
namespace {

// Decimal digits of `value` after `out` (which has room); returns the end.
char* AppendNumber(char* out, unsigned long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
  return out;
}

bool WriteWhole(const char* path, const char* text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t length = strlen(text);
  const bool ok = write(fd, text, length) == static_cast<ssize_t>(length);
  close(fd);
  return ok;
}

// A mount namespace of this process's own: directly as root, else inside
// a user namespace where this user is root (when the host allows those).
bool EnterMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  const unsigned long uid = getuid();
  const unsigned long gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  char map[64] = "0 ";
  AppendNumber(map + 2, uid);
  strcat(map, " 1");
  if (!WriteWhole("/proc/self/uid_map", map)) return false;
  (void)WriteWhole("/proc/self/setgroups", "deny");
  char gmap[64] = "0 ";
  AppendNumber(gmap + 2, gid);
  strcat(gmap, " 1");
  return WriteWhole("/proc/self/gid_map", gmap);
}

struct LinuxDirent {
  unsigned long long Ino;
  long long Off;
  unsigned short Reclen;
  unsigned char Type;
  char Name[1];
};

// Copies one regular file `name` from `from_dir` to `to_dir`. 0 or errno.
int CopyOne(int from_dir, int to_dir, const char* name) {
  int src = openat(from_dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (src < 0) return errno;
  int dst = openat(to_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (dst < 0) {
    const int err = errno;
    close(src);
    return err;
  }
  char buf[65536];
  int err = 0;
  for (;;) {
    ssize_t n = read(src, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = write(dst, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = w < 0 ? errno : ENOSPC;
        break;
      }
      done += w;
    }
    if (err != 0) break;
  }
  close(src);
  if (close(dst) != 0 && err == 0) err = errno;
  if (err != 0) unlinkat(to_dir, name, 0);
  return err;
}

// The regular files at the top of `from_dir` into `to_dir`, but `skip`.
int CopyTopLevel(int from_dir, int to_dir, const char* skip) {
  char buf[16384];
  for (;;) {
    const long n = syscall(SYS_getdents64, from_dir, buf, sizeof buf);
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (long at = 0; at < n;) {
      const LinuxDirent* d = reinterpret_cast<const LinuxDirent*>(buf + at);
      at += d->Reclen;
      const char* name = d->Name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      if (skip != nullptr && strcmp(name, skip) == 0) continue;
      struct stat st;
      if (fstatat(from_dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      if (const int err = CopyOne(from_dir, to_dir, name); err != 0) return err;
    }
  }
}

// The child's way out when the program cannot be started: the errno goes
// up the report pipe (the door reads it as the start error), exit code 127.
[[noreturn]] void ReportStartFailure(const ExecPlan& plan, int err) {
  ssize_t ignored = write(plan.ReportFd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

void KillOwnGroup(int) { kill(0, SIGKILL); }

// Waits for `program` and ends this process the way it ended.
[[noreturn]] void EndAsTheProgramEnded(pid_t program) {
  int wstatus = 0;
  while (waitpid(program, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(wstatus)) {
    signal(WTERMSIG(wstatus), SIG_DFL);
    kill(getpid(), WTERMSIG(wstatus));
  }
  _exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 127);
}

}  // namespace

void EndGroupWithTheDoor(pid_t door) {
  struct sigaction on {};
  on.sa_handler = KillOwnGroup;
  sigemptyset(&on.sa_mask);
  sigaction(SIGUSR1, &on, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGUSR1);
  // The door may have died between fork and prctl: then no signal comes.
  if (getppid() != door) kill(0, SIGKILL);
}

[[noreturn]] void RunKept(const ExecPlan& plan) {
  signal(SIGTERM, SIG_IGN);
  const pid_t program = fork();
  if (program < 0) ReportStartFailure(plan, errno);
  if (program == 0) {
    // The program gets the ordinary dispositions back (an ignored signal
    // would stay ignored across exec).
    signal(SIGTERM, SIG_DFL);
    signal(SIGUSR1, SIG_DFL);
    ExecPlanned(plan);
  }
  // The door's end of the report pipe sees its end once the program runs.
  close(plan.ReportFd);
  EndAsTheProgramEnded(program);
}

[[noreturn]] void ExecPlanned(const ExecPlan& plan) {
  int err = 0;
  // A directory the child cannot enter is DOS's "path not found".
  if (plan.Directory != nullptr && chdir(plan.Directory) != 0) err = ENOTDIR;
  if (err == 0 && plan.FileSizeLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(plan.FileSizeLimit),
                       static_cast<rlim_t>(plan.FileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) err = errno;
  }
  if (err == 0) {
    execve(plan.Argv[0], plan.Argv, plan.Envp);
    err = errno;
  }
  ReportStartFailure(plan, err);
}

[[noreturn]] void RunInQuota(const ExecPlan& plan, const char* dir, const char* keep,
                             const char* keep_path, const char* mount_options, int status_fd,
                             int64_t bound) {
  QuotaStatus status;
  const int real = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (real >= 0 && EnterMountNamespace() &&
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
    // Opened by name inside the new namespace: a bind mount takes its
    // source only from a mount of the namespace it is made in.
    int keep_fd = -1;
    if (keep != nullptr && keep[0] != '\0')
      keep_fd = open(keep_path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (mount("owlgate", dir, "tmpfs", MS_NOSUID | MS_NODEV, mount_options) == 0) {
      status.ByKernel = 1;
      if (keep_fd >= 0) {
        // The kept directory, read-only, at its own name inside the tmpfs.
        const int top = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char source[64] = "/proc/self/fd/";
        AppendNumber(source + strlen(source), static_cast<unsigned long>(keep_fd));
        if (top >= 0 && mkdirat(top, keep, 0700) == 0) {
          // The target is reached through the tmpfs root's descriptor too.
          char target[64] = "/proc/self/fd/";
          char* end = AppendNumber(target + strlen(target), static_cast<unsigned long>(top));
          *end++ = '/';
          *end = '\0';
          char full[4200];
          const size_t head = strlen(target);
          const size_t tail = strlen(keep);
          if (head + tail < sizeof full) {
            memcpy(full, target, head);
            memcpy(full + head, keep, tail + 1);
            if (mount(source, full, nullptr, MS_BIND, nullptr) == 0)
              (void)mount(nullptr, full, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
          }
        }
        if (top >= 0) close(top);
      }
    }
  }
  const pid_t program = fork();
  if (program < 0) ReportStartFailure(plan, errno);
  if (program == 0) {
    close(status_fd);
    ExecPlanned(plan);
  }
  // The door's end of the report pipe sees its end once the program runs.
  close(plan.ReportFd);
  int wstatus = 0;
  while (waitpid(program, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (status.ByKernel != 0) {
    struct statfs fs;
    if (statfs(dir, &fs) == 0) {
      const int64_t used = static_cast<int64_t>(fs.f_blocks - fs.f_bfree) * fs.f_bsize;
      status.Reached = used > bound ? 1 : 0;
    }
    if (status.Reached == 0 && real >= 0) {
      const int top = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      status.CopyErrno = top < 0 ? errno : CopyTopLevel(top, real, keep);
      if (top >= 0) close(top);
    }
  }
  ssize_t ignored = write(status_fd, &status, sizeof status);
  (void)ignored;
  if (WIFSIGNALED(wstatus)) {
    signal(WTERMSIG(wstatus), SIG_DFL);
    kill(getpid(), WTERMSIG(wstatus));
  }
  _exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 127);
}

}  // namespace owlgate::platform::internal
