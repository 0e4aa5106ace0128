// Whole-file operations on DOS names (file.h): delete, rename,
// directories, copies and the small text files of the door.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/file_calls.h"
#include "platform/file_internal.h"

namespace owlgate::platform {

namespace {

// Splits a DOS name at its final separator: the directory part (with its
// separator, or the drive "X:") and the final component.
void SplitDosName(std::string_view name, std::string_view& dir, std::string_view& base) {
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    cut = (name.size() >= 2 && name[1] == ':') ? 1 : std::string_view::npos;
  }
  if (cut == std::string_view::npos) {
    dir = {};
    base = name;
  } else {
    dir = name.substr(0, cut + 1);
    base = name.substr(cut + 1);
  }
}

}  // namespace

DosStatus DeleteFile(std::string_view dos_name) {
  std::string host;
  if (int e = ResolveDosPath(dos_name, host); e != kDosOk) return e;
  struct stat st;
  if (HostLstat(host, &st) != 0) return OpenErrorCode(errno, host);
  // A link is removed as a link (its target is never touched); directories
  // and devices are refused as DOS refuses them.
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return kDosAccessDenied;
  CountHostCall(HostCall::kName);
  if (unlink(host.c_str()) != 0) return OpenErrorCode(errno, host);
  return kDosOk;
}

DosStatus RenameFile(std::string_view from, std::string_view to) {
  std::string host_from;
  if (int e = ResolveDosPath(from, host_from); e != kDosOk) return e;
  struct stat st_from;
  if (HostLstat(host_from, &st_from) != 0) return OpenErrorCode(errno, host_from);
  std::string_view to_dir, to_base;
  SplitDosName(to, to_dir, to_base);
  if (to_base.empty()) return kDosPathNotFound;
  std::string host_dir;
  if (int e = ResolveDosPath(to_dir.empty() ? std::string_view(".") : to_dir, host_dir);
      e != kDosOk) {
    return e;
  }
  struct stat st_dir;
  if (HostStat(host_dir, &st_dir) != 0 || !S_ISDIR(st_dir.st_mode)) return kDosPathNotFound;
  // DOS never replaces an existing file by renaming onto it; a name that is
  // the source itself under another letter case is a case change.
  std::string existing;
  if (ResolveDosPath(to, existing) == kDosOk) {
    struct stat st_to;
    if (HostLstat(existing, &st_to) == 0 &&
        !(st_to.st_dev == st_from.st_dev && st_to.st_ino == st_from.st_ino)) {
      return kDosAccessDenied;
    }
  }
  std::string host_to = host_dir;
  if (host_to.empty() || host_to.back() != '/') host_to.push_back('/');
  host_to += UpperDosName(to_base);
  if (host_to == host_from) return kDosOk;
  CountHostCall(HostCall::kName);
  if (rename(host_from.c_str(), host_to.c_str()) != 0) return OpenErrorCode(errno, host_to);
  return kDosOk;
}

DosStatus RenameToUpperCase(std::string_view dos_name) { return RenameFile(dos_name, dos_name); }

DosStatus MakeDirectory(std::string_view dos_name) {
  std::string host;
  if (int e = ResolveDosPath(dos_name, host); e != kDosOk) return e;
  CountHostCall(HostCall::kDirectory);
  if (mkdir(host.c_str(), 0777) != 0) return OpenErrorCode(errno, host);
  return kDosOk;
}

DosStatus CopyFile(std::string_view from, std::string_view to, bool replace) {
  DosFile src;
  if (int e = src.Open(from); e != kDosOk) return e;
  struct stat st_src;
  CountHostCall(HostCall::kStat);
  if (fstat(src.fd(), &st_src) != 0 || !S_ISREG(st_src.st_mode)) return kDosAccessDenied;
  // Copying a file onto itself would truncate it before the first read.
  std::string host_to;
  if (int e = ResolveDosPath(to, host_to); e != kDosOk) return e;
  struct stat st_to;
  if (HostStat(host_to, &st_to) == 0 && st_to.st_dev == st_src.st_dev &&
      st_to.st_ino == st_src.st_ino) {
    return kDosAccessDenied;
  }
  DosFile dst;
  if (int e = replace ? dst.Create(to) : dst.CreateNew(to); e != kDosOk) return e;
  std::vector<char> buf(64 * 1024);
  while (true) {
    size_t got = 0;
    int e = src.Read(buf.data(), buf.size(), &got);
    if (e != kDosOk && e != kDosReadPastEnd) return e;
    if (got > 0) {
      if (int w = dst.Write(buf.data(), got); w != kDosOk) return w;
    }
    if (e == kDosReadPastEnd) break;
  }
  return kDosOk;
}

bool FileExists(std::string_view dos_name) {
  std::string host;
  if (ResolveDosPath(dos_name, host) != kDosOk) return false;
  struct stat st;
  return HostStat(host, &st) == 0 && S_ISREG(st.st_mode);
}

bool FileSizeAsWritten(std::string_view dos_name, int64_t& size) {
  std::string host;
  if (!LiteralDosPath(dos_name, host)) return false;
  struct stat st;
  if (HostStat(host, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = st.st_size;
  return true;
}

bool DirectoryExists(std::string_view dos_name) {
  std::string host;
  if (ResolveDosPath(dos_name, host) != kDosOk) return false;
  struct stat st;
  return HostStat(host, &st) == 0 && S_ISDIR(st.st_mode);
}

DosStatus CheckWorkDirectory(std::string_view dos_name, std::string& reason) {
  reason.clear();
  std::string host;
  if (int e = ResolveDosPath(dos_name, host); e != kDosOk) {
    reason = e == kDosInvalidDrive ? "no such drive" : "not found";
    return e;
  }
  if (host.empty()) host = ".";
  struct stat st;
  if (HostStat(host, &st) != 0) {
    reason = errno == ENOTDIR ? "not a directory" : "not found";
    return kDosPathNotFound;
  }
  if (!S_ISDIR(st.st_mode)) {
    reason = "not a directory";
    return kDosPathNotFound;
  }
  CountHostCall(HostCall::kStat);
  if (access(host.c_str(), W_OK | X_OK) != 0) {
    reason = "not writable";
    return kDosAccessDenied;
  }
  return kDosOk;
}

DosStatus ReadWholeFile(std::string_view dos_name, std::string& contents) {
  contents.clear();
  DosFile f;
  if (int e = f.Open(dos_name); e != kDosOk) return e;
  int64_t size = 0;
  if (int e = f.Size(size); e != kDosOk) return e;
  contents.resize(static_cast<size_t>(size));
  size_t got = 0;
  int e = f.Read(contents.data(), contents.size(), &got);
  contents.resize(got);
  // A file that shrank while being read is read as far as it goes.
  return e == kDosReadPastEnd ? kDosOk : e;
}

DosStatus WriteWholeFile(std::string_view dos_name, std::string_view contents) {
  DosFile f;
  if (int e = f.Create(dos_name); e != kDosOk) return e;
  return f.Write(contents.data(), contents.size());
}

namespace {

// Makes `host` an empty file unless something of that name exists, so that
// the descriptor that created it is closed before any other process can
// open it: on a FUSE mount (GlusterFS, even with direct I/O) the descriptor
// that created a file reads through the host's page cache, and so does
// every descriptor that host opens on the file while the creating one is
// still open, for as long as that one stays open; another host's writes
// then go unseen. The file is made under a name of its own beside it,
// closed and linked into place. Where the file system has no hard links it
// is created in place. 0, or the errno of the failure.
int CreateEmptyFileUnseen(const std::string& host) {
  static unsigned serial = 0;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    // Two hosts may run processes of one PID: O_EXCL keeps them apart.
    temporary = host + ".~" + std::to_string(getpid()) + "." + std::to_string(++serial);
    fd = OpenHostPath(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  close(fd);
  int err = 0;
  if (link(temporary.c_str(), host.c_str()) != 0 && errno != EEXIST) {
    err = errno;
    const int in_place = OpenHostPath(host, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (in_place >= 0) {
      close(in_place);
      err = 0;
    }
  }
  unlink(temporary.c_str());
  return err;
}

}  // namespace

DosStatus AppendToFile(std::string_view dos_name, std::string_view bytes) {
  std::string host;
  if (int e = ResolveDosPath(dos_name, host); e != kDosOk) return e;
  if (int err = InjectedErrno(FileOp::kOpen); err != 0) return OpenErrorCode(err, host);
  // O_APPEND makes each write land at the end even when another process
  // appends to the same log at the same moment. A missing file is made
  // first and opened like an existing one (CreateEmptyFileUnseen).
  int fd = OpenHostPath(host, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    if (int err = CreateEmptyFileUnseen(host); err != 0) return OpenErrorCode(err, host);
    fd = OpenHostPath(host, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  }
  if (fd < 0) return OpenErrorCode(errno, host);
  bool halve = false;
  if (int err = InjectedErrno(FileOp::kWrite, &halve); err != 0) {
    CloseHostFd(fd);
    return DosErrorFromErrno(err);
  }
  const size_t want = halve ? bytes.size() / 2 : bytes.size();
  int result = kDosOk;
  size_t done = 0;
  while (done < want) {
    CountHostCall(HostCall::kWrite);
    ssize_t n = write(fd, bytes.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = n < 0 ? DosErrorFromErrno(errno) : kDosDiskFull;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (result == kDosOk && done != bytes.size()) result = kDosDiskFull;
  CloseHostFd(fd);
  return result;
}

}  // namespace owlgate::platform
