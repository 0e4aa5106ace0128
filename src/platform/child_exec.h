// The forked child's side of RunProgram: from fork to exec, and the
// size-bounded directory a program may write (a tmpfs in a mount
// namespace of its own). Everything here runs between fork and exec:
// system calls only, no allocation.
#ifndef OWLGATE_PLATFORM_CHILD_EXEC_H_
#define OWLGATE_PLATFORM_CHILD_EXEC_H_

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
