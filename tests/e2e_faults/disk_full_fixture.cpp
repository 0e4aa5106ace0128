/*
 * Mounts a size-limited tmpfs for the object's lifetime and uses up its room with real data. The
 * constructor doesn't throw when the mount fails but stores a reason, so check mounted() before
 * relying on the other calls.
 */
#include "e2e_faults/disk_full_fixture.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace owlgate::testing {

ScopedTmpfs::ScopedTmpfs(const std::string& dir, int64_t bytes) : dir_(dir) {
  if (geteuid() != 0) {
    why_not_ = "mounting a tmpfs needs root (CI runs as root)";
    return;
  }
  ::mkdir(dir.c_str(), 0777);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not_ = "cannot mount a tmpfs here: " + std::string(std::strerror(errno));
    return;
  }
  mounted_ = true;
}

ScopedTmpfs::~ScopedTmpfs() {
  // MNT_DETACH lets the unmount succeed even while a file there is still open.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

int64_t ScopedTmpfs::FreeBytes() const {
  struct statvfs st {};
  if (::statvfs(dir_.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

bool ScopedTmpfs::LeaveFree(int64_t free, const std::string& name) {
  const std::string path = dir_ + "/" + name;
  ::unlink(path.c_str());
  // Measured after the unlink, so an old filler's room counts as free; a failed statvfs gives -1,
  // which fails the next test for any free >= 0.
  const int64_t now = FreeBytes();
  if (now < free) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Written out, since a hole in a tmpfs file takes no pages. With 10000 bytes to fill, the writes
  // are 4096, 4096 and 1808.
  std::vector<char> zeros(4096, 0);
  int64_t left = now - free;
  bool ok = true;
  while (left > 0 && ok) {
    const size_t n =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
    const ssize_t w = ::write(fd, zeros.data(), n);
    ok = w == static_cast<ssize_t>(n);
    left -= n;
  }
  ::close(fd);
  return ok;
}

}  // namespace owlgate::testing
