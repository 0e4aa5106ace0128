// The forked child's side of RunProgram: from fork to exec, and the
// size-bounded directory a program may write (a tmpfs in a mount
// namespace of its own). Everything here runs between fork and exec:
// system calls only, no allocation.
#ifndef OWLGATE_PLATFORM_CHILD_EXEC_H_
#define OWLGATE_PLATFORM_CHILD_EXEC_H_

#include <sys/types.h>

#include <cstdint>

namespace owlgate::platform::internal {

// What the quota helper reports through its status pipe when the program
// has ended (three 32-bit fields, host order).
struct QuotaStatus {
  int32_t ByKernel = 0;
  int32_t Reached = 0;
  int32_t CopyErrno = 0;
};

// Everything the child needs to exec the program, prepared before fork
// (the child calls only async-signal-safe functions).
struct ExecPlan {
  char* const* Argv = nullptr;
  char* const* Envp = nullptr;
  const char* Directory = nullptr;  // nullptr: stay
  long long FileSizeLimit = 0;
  int ReportFd = -1;  // the exec errno goes here; close-on-exec
};

// In the child, right after setsid: the program's group does not outlive
// the door. When the door dies, even by SIGKILL, the kernel sends this
// process SIGUSR1 (PR_SET_PDEATHSIG), whose handler ends the whole process
// group, so no program of a dead call goes on writing into the node's
// area, where the next call on that node works. `door` is the door's pid,
// read before fork: a door already gone ends the group at once.
void EndGroupWithTheDoor(pid_t door);

// In the child, for a program that is not run in a quota: the keeper of
// its group. Forks the program (ExecPlanned), waits for it and ends with
// its status: the same exit code, or the same signal raised again. The
// keeper ignores SIGTERM, which the door sends the group to stop it, so the
// program's own answer to that stop is what the door sees; SIGKILL a
// second later still ends them all.
[[noreturn]] void RunKept(const ExecPlan& plan);

// In the child: chdir, RLIMIT_FSIZE, exec. Never returns (exit code 127
// after writing the errno to ReportFd).
[[noreturn]] void ExecPlanned(const ExecPlan& plan);

// In the child, when ChildStdio::QuotaDirectory is set: mounts the bounded
// tmpfs in a mount namespace of its own (when the host allows one), runs
// the program in a grandchild of the same process group, copies its top
// level out, writes a QuotaStatus to `status_fd` and ends with the
// program's own status. `dir`, `keep` and `options` were built before fork.
[[noreturn]] void RunInQuota(const ExecPlan& plan, const char* dir, const char* keep,
                             const char* keep_path, const char* mount_options, int status_fd,
                             int64_t bound);

}  // namespace owlgate::platform::internal

#endif  // OWLGATE_PLATFORM_CHILD_EXEC_H_
