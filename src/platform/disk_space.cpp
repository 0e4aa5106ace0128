/*
 * Resolves a DOS directory to a host path and turns the statvfs answer, or its errno, into DOS
 * terms.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace owlgate::platform {

DosStatus FreeDiskBytes(std::string_view dos_dir, int64_t& bytes) {
  bytes = 0;
  std::string host;
  if (int e = ResolveDosPath(dos_dir.empty() ? std::string_view(".") : dos_dir, host); e != kDosOk)
    return e;
  // An empty path would make statvfs fail with ENOENT.
  if (host.empty()) host = ".";
  struct statvfs st {};
  int r;
  do {
    r = statvfs(host.c_str(), &st);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return DosErrorFromErrno(errno);
  // f_bavail counts units of f_frsize, not f_bsize: 1000 units of 4096 give 4096000 bytes.
  bytes = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
  return kDosOk;
}

}  // namespace owlgate::platform
