/*
 * Answers questions about host files and carries out small operations on them, taking paths that
 * are already host paths and calling the system directly. The functions share no state and can be
 * called in any order, except that a descriptor from OpenRedirectFile belongs to the caller until
 * CloseDescriptor takes it. Queries report failure as false, while removal and redirection return
 * a DOS error code with 0 for success.
 */
#include "platform/exec_direct.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos_error.h"

namespace owlgate::platform {

// stat follows symbolic links, so the type and permissions are the target's while `hidden` comes
// from the name given; a dangling link yields false and leaves `info` untouched.
bool StatHostPath(const std::string& host_path, HostFileInfo& info) {
  struct stat st;
  if (host_path.empty() || ::stat(host_path.c_str(), &st) != 0) return false;
  info = HostFileInfo{};
  info.is_directory = S_ISDIR(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  info.executable = info.is_regular && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 &&
                    ::access(host_path.c_str(), X_OK) == 0;
  // No write bit at all counts even for a superuser, whom access() lets
  // write anywhere: DOS's read-only attribute is about the file, not about
  // who asks.
  info.read_only =
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(host_path.c_str(), W_OK) != 0;
  // Trailing slashes go first so that "/a/.cfg/" yields ".cfg" and counts as hidden; "/" ends up
  // empty, hence the size check below.
  std::string base = host_path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  info.hidden = base.size() > 0 && base[0] == '.' && base != "." && base != "..";
  return true;
}

bool CanonicalHostDirectory(const std::string& host_path, std::string& canonical) {
  if (host_path.empty()) return false;
  char* real = ::realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string result(real);
  std::free(real);
  struct stat st;
  if (::stat(result.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  canonical = result;
  return true;
}

bool StartsWithInterpreterLine(const std::string& host_path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  char head[2] = {0, 0};
  ssize_t got;
  do {
    got = ::read(fd, head, sizeof head);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  return got == 2 && head[0] == '#' && head[1] == '!';
}

int RemoveFileEntry(const std::string& host_path) {
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is gone can still be removed.
  if (::lstat(host_path.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return kDosAccessDenied;
  // unlink never follows a final symbolic link: the link itself goes.
  if (::unlink(host_path.c_str()) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

bool ListSymbolicLinks(const std::string& host_dir, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return false;
  while (dirent* entry = ::readdir(dir)) {
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string path = host_dir + (host_dir.empty() || host_dir.back() != '/' ? "/" : "") + name;
    // An entry that vanishes between readdir and lstat is skipped without failing the listing.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

int OpenRedirectFile(const std::string& host_path, RedirectMode mode, int& fd) {
  fd = -1;
  int opened = -1;
  switch (mode) {
    case RedirectMode::kInput:
      opened = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      break;
    case RedirectMode::kOutputAppend:
      // Without O_CREAT a missing file fails here and falls through to be created; the errno
      // examined below is then that of the second open.
      opened = ::open(host_path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
      if (opened >= 0) break;
      [[fallthrough]];
    case RedirectMode::kOutputCreate:
      opened = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
      break;
  }
  if (opened < 0) {
    int err = errno;
    // DOS tells a missing directory (3) from a missing file (2); ENOENT
    // stands for both.
    if (err == ENOENT && mode != RedirectMode::kInput) return kDosPathNotFound;
    return DosErrorFromErrno(err);
  }
  fd = opened;
  return kDosOk;
}

// Ignores negative values, so the -1 left by a failed OpenRedirectFile may be passed in.
void CloseDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace owlgate::platform
