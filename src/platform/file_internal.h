// Shared by the file layer's sources; not for the door's code.
#ifndef OWLGATE_PLATFORM_FILE_INTERNAL_H_
#define OWLGATE_PLATFORM_FILE_INTERNAL_H_

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/fault_injection.h"

namespace owlgate::platform {

// errno of a failed open (or other call naming `host_path`) as DOS reports
// it: ENOENT is 3 when a directory on the way is missing, else 2.
DosStatus OpenErrorCode(int err, const std::string& host_path);

// open(2) of `host_path`, made again while a signal interrupts it: the
// descriptor, or -1 with errno set.
int OpenHostPath(const std::string& host_path, int flags, unsigned mode = 0);
// close(2), counted.
void CloseHostFd(int fd);

// The name and directory calls of the file layer, each counted in the
// host-call tally (file_calls.h) and otherwise the C library's own.
int HostStat(const std::string& path, struct stat* st);
int HostLstat(const std::string& path, struct stat* st);
DIR* HostOpenDir(const std::string& path);
dirent* HostReadDir(DIR* dir);
void HostCloseDir(DIR* dir);

// The one fault check every file operation makes, once per call, before it
// touches the host: the errno this call of `op` must fail with, reported
// through the same errno-to-DOS mapping as a real failure of that call, or
// 0 to go on. 0 when no fault is due, when the fault is EINTR (an
// interrupted call is retried like a real one, so the call goes on), and
// for a short transfer, which sets `*halve` on the calls that move bytes
// (they move half of what was asked); a call that moves none passes nullptr
// and goes on whole. A fault armed without an errno fails as EIO.
int InjectedErrno(FileOp op, bool* halve = nullptr);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_FILE_INTERNAL_H_
