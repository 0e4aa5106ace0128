#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/dos_error.h"

namespace owlgate::platform {

bool StatHostPath(const std::string& host_path, HostFileInfo& info) {
  struct stat st;
  if (host_path.empty() || ::stat(host_path.c_str(), &st) != 0) return false;
  info = HostFileInfo{};
  info.IsDirectory = S_ISDIR(st.st_mode);
  info.IsRegular = S_ISREG(st.st_mode);
  info.Executable = info.IsRegular && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 &&
                    ::access(host_path.c_str(), X_OK) == 0;
  // No write bit at all counts even for a superuser, whom access() lets
  // write anywhere: DOS's read-only attribute is about the file, not about
  // who asks.
  info.ReadOnly =
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(host_path.c_str(), W_OK) != 0;
  std::string base = host_path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  info.Hidden = base.size() > 0 && base[0] == '.' && base != "." && base != "..";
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

DosStatus RemoveFileEntry(const std::string& host_path) {
  struct stat st;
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
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

namespace {

// The names in an open directory ("." and ".." left out). The descriptor
// stays the caller's.
bool EntryNames(int dir_fd, std::vector<std::string>& names) {
  names.clear();
  int copy = ::dup(dir_fd);
  if (copy < 0) return false;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return false;
  }
  ::rewinddir(dir);
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return true;
}

// An unpacked directory may have come without read or write permission for
// its owner, the door: it is given them back before it is taken apart.
int OpenSubdirectory(int parent_fd, const std::string& name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent_fd, name.c_str(), flags);
  if (fd < 0 && errno == EACCES && ::fchmodat(parent_fd, name.c_str(), 0700, 0) == 0)
    fd = ::openat(parent_fd, name.c_str(), flags);
  if (fd >= 0) ::fchmod(fd, 0700);
  return fd;
}

// Removes one entry of `dir_fd` that is not a directory; gone already is fine.
DosStatus UnlinkEntry(int dir_fd, const std::string& name) {
  if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT) return kDosOk;
  return DosErrorFromErrno(errno);
}

}  // namespace

DosStatus RemoveAllEntries(const std::string& host_dir) {
  const int top = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return DosErrorFromErrno(errno);
  int result = kDosOk;
  unsigned moved = 0;
  std::vector<std::string> names, inner;
  // Each pass empties the subdirectories of the top level one level deep:
  // their files go, their own subdirectories move up to the top level under
  // fresh names. So at most two descriptors are open at any time, and each
  // pass leaves the tree one level shallower.
  for (bool again = true; again && result == kDosOk;) {
    again = false;
    if (!EntryNames(top, names)) {
      result = DosErrorFromErrno(errno);
      break;
    }
    for (const std::string& name : names) {
      struct stat st;
      if (::fstatat(top, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        result = DosErrorFromErrno(errno);
        break;
      }
      if (!S_ISDIR(st.st_mode)) {
        if ((result = UnlinkEntry(top, name)) != kDosOk) break;
        continue;
      }
      const int sub = OpenSubdirectory(top, name);
      if (sub < 0) {
        result = DosErrorFromErrno(errno);
        break;
      }
      if (!EntryNames(sub, inner)) result = DosErrorFromErrno(errno);
      for (const std::string& entry : inner) {
        if (result != kDosOk) break;
        struct stat est;
        if (::fstatat(sub, entry.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno != ENOENT) result = DosErrorFromErrno(errno);
          continue;
        }
        if (!S_ISDIR(est.st_mode)) {
          result = UnlinkEntry(sub, entry);
          continue;
        }
        for (;;) {
          const std::string fresh = ".owlgate-removing-" + std::to_string(++moved);
          if (::renameat2(sub, entry.c_str(), top, fresh.c_str(), RENAME_NOREPLACE) == 0) break;
          if (errno != EEXIST) {
            result = DosErrorFromErrno(errno);
            break;
          }
        }
        again = true;
      }
      ::close(sub);
      if (result != kDosOk) break;
      if (::unlinkat(top, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        result = DosErrorFromErrno(errno);
        break;
      }
    }
  }
  ::close(top);
  return result;
}

namespace {

int64_t tree_bytes = 0;

int AddRegularFile(const char*, const struct stat* st, int type, FTW*) {
  if (type == FTW_F && S_ISREG(st->st_mode)) tree_bytes += st->st_size;
  return 0;
}

}  // namespace

bool DirectoryTreeBytes(const std::string& host_dir, int64_t& bytes) {
  tree_bytes = 0;
  const bool walked = ::nftw(host_dir.c_str(), AddRegularFile, 16, FTW_PHYS) == 0;
  bytes = tree_bytes;
  return walked;
}

bool FreeBytesOn(const std::string& host_dir, int64_t& bytes) {
  struct statvfs fs;
  if (::statvfs(host_dir.c_str(), &fs) != 0) return false;
  bytes = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  return true;
}

DosStatus OpenRedirectFile(const std::string& host_path, RedirectMode mode, int& fd) {
  fd = -1;
  int opened = -1;
  switch (mode) {
    case RedirectMode::kInput:
      opened = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      break;
    case RedirectMode::kOutputAppend:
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

void CloseDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace owlgate::platform
