#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/file_calls.h"
#include "platform/file_internal.h"

namespace owlgate::platform {

namespace {

// DOS reports a missing directory on the way (3) apart from a missing file
// in an existing directory (2); ENOENT alone does not tell them apart.
DosStatus NotFoundCode(const std::string& host_path) {
  std::string dir = host_path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  size_t slash = dir.find_last_of('/');
  dir = (slash == std::string::npos) ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  struct stat st;
  if (HostStat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosFileNotFound;
}

// errno values after which a descriptor is no longer the file it was
// opened on: the server forgot it (ESTALE), or a network file system
// reopened it behind the door's back and refuses it now that its locks may
// be gone (EBADFD, GlusterFS with client.strict-locks).
bool LosesHandle(int err) { return err == EBADFD || err == ESTALE; }

}  // namespace

DosStatus OpenErrorCode(int err, const std::string& host_path) {
  if (err == ENOENT) return NotFoundCode(host_path);
  return DosErrorFromErrno(err);
}

int OpenHostPath(const std::string& host_path, int flags, unsigned mode) {
  int fd;
  do {
    CountHostCall(HostCall::kOpen);
    fd = open(host_path.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseHostFd(int fd) {
  CountHostCall(HostCall::kClose);
  close(fd);
}

int HostStat(const std::string& path, struct stat* st) {
  CountHostCall(HostCall::kStat);
  return stat(path.c_str(), st);
}

int HostLstat(const std::string& path, struct stat* st) {
  CountHostCall(HostCall::kStat);
  return lstat(path.c_str(), st);
}

DIR* HostOpenDir(const std::string& path) {
  CountHostCall(HostCall::kDirectory);
  return opendir(path.c_str());
}

dirent* HostReadDir(DIR* dir) {
  CountHostCall(HostCall::kDirectory);
  return readdir(dir);
}

void HostCloseDir(DIR* dir) {
  CountHostCall(HostCall::kDirectory);
  closedir(dir);
}

int InjectedErrno(FileOp op, bool* halve) {
  if (halve != nullptr) *halve = false;
  int err = 0;
  bool short_transfer = false;
  if (!ConsumeFault(op, err, short_transfer)) return 0;
  if (short_transfer) {
    if (halve != nullptr) *halve = true;
    return 0;
  }
  if (err == EINTR) return 0;
  return err == 0 ? EIO : err;
}

namespace {

// Lock-call errno to DOS: a held range is 33 (the BBS's retry rules apply),
// an exhausted lock table 36, a file system that cannot lock 1.
DosStatus LockErrorCode(int err) {
  switch (err) {
    case EAGAIN:
    case EACCES:
      return kDosLockViolation;
    case ENOLCK:
      return kDosSharingBufferExceeded;
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
      return kDosInvalidFunction;
    default:
      return DosErrorFromErrno(err);
  }
}

}  // namespace

DosFile::~DosFile() { Close(); }

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pos_(other.pos_),
      lost_(std::exchange(other.lost_, false)),
      dos_name_(std::move(other.dos_name_)),
      host_path_(std::move(other.host_path_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    pos_ = other.pos_;
    lost_ = std::exchange(other.lost_, false);
    dos_name_ = std::move(other.dos_name_);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

DosStatus DosFile::Open(std::string_view dos_name) {
  Close();
  constexpr int kReadWrite = O_RDWR | O_CLOEXEC | O_NOCTTY;
  std::string host;
  // The name as written first: when every component exists in exactly that
  // case, it is the path the case-blind lookup would find (an exact-case
  // match wins there), reached with one call instead of a lookup per
  // component.
  const bool literal = LiteralDosPath(dos_name, host);
  if (!literal) {
    if (int e = ResolveDosPath(dos_name, host); e != kDosOk) return e;
  }
  if (int err = InjectedErrno(FileOp::kOpen); err != 0) return OpenErrorCode(err, host);
  int fd = OpenHostPath(host, kReadWrite);
  if (fd < 0 && literal) {
    if (int e = ResolveDosPath(dos_name, host); e != kDosOk) return e;
    fd = OpenHostPath(host, kReadWrite);
  }
  // A file opened for writing is never a directory (EISDIR); one opened
  // only for reading may be.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = OpenHostPath(host, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      struct stat st;
      CountHostCall(HostCall::kStat);
      if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        CloseHostFd(fd);
        return kDosAccessDenied;  // DOS refuses to open a directory as a file
      }
    }
  }
  if (fd < 0) return OpenErrorCode(errno, host);
  Adopt(fd, dos_name, std::move(host));
  return kDosOk;
}

DosStatus DosFile::Create(std::string_view dos_name) { return CreateWith(dos_name, O_TRUNC); }

DosStatus DosFile::CreateNew(std::string_view dos_name) { return CreateWith(dos_name, O_EXCL); }

DosStatus DosFile::CreateWith(std::string_view dos_name, int extra_flags) {
  Close();
  std::string host;
  if (int e = ResolveDosPath(dos_name, host); e != kDosOk) return e;
  if (int err = InjectedErrno(FileOp::kOpen); err != 0) return OpenErrorCode(err, host);
  const int fd = OpenHostPath(host, O_RDWR | O_CREAT | extra_flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && errno == EEXIST) return kDosFileExists;
  if (fd < 0) return OpenErrorCode(errno, host);
  Adopt(fd, dos_name, std::move(host));
  return kDosOk;
}

void DosFile::Adopt(int fd, std::string_view dos_name, std::string host_path) {
  fd_ = fd;
  pos_ = 0;
  lost_ = false;
  dos_name_ = std::string(dos_name);
  host_path_ = std::move(host_path);
}

void DosFile::Close() {
  if (fd_ >= 0) CloseHostFd(std::exchange(fd_, -1));
  pos_ = 0;
  lost_ = false;
}

DosStatus DosFile::HostError(int err) const {
  if (LosesHandle(err)) lost_ = true;
  return lost_ ? kDosInvalidHandle : DosErrorFromErrno(err);
}

DosStatus DosFile::Seek(int64_t position) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (int err = InjectedErrno(FileOp::kSeek); err != 0) return HostError(err);
  if (position < 0) return kDosAccessDenied;
  pos_ = position;
  return kDosOk;
}

DosStatus DosFile::Read(void* buffer, size_t count, size_t* got) {
  if (got != nullptr) *got = 0;
  if (fd_ < 0 || lost_) return kDosInvalidHandle;
  bool halve = false;
  if (int err = InjectedErrno(FileOp::kRead, &halve); err != 0) return HostError(err);
  const size_t want = halve ? count / 2 : count;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < want) {
    CountHostCall(HostCall::kRead);
    ssize_t n = pread(fd_, out + done, want - done, static_cast<off_t>(pos_));
    if (n < 0 && errno == EINTR) continue;  // an interrupted read is retried
    if (n < 0) {
      if (got != nullptr) *got = done;
      return HostError(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    pos_ += n;
  }
  if (got != nullptr) *got = done;
  return done == count ? kDosOk : kDosReadPastEnd;
}

DosStatus DosFile::Write(const void* buffer, size_t count) {
  if (fd_ < 0 || lost_) return kDosInvalidHandle;
  bool halve = false;
  if (int err = InjectedErrno(FileOp::kWrite, &halve); err != 0) return HostError(err);
  const size_t want = halve ? count / 2 : count;
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < want) {
    CountHostCall(HostCall::kWrite);
    ssize_t n = pwrite(fd_, in + done, want - done, static_cast<off_t>(pos_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes already written stay written, as on DOS; a full disk is the
      // short write DOS reports as 101.
      return errno == ENOSPC || errno == EDQUOT ? kDosDiskFull : HostError(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    pos_ += n;
  }
  return done == count ? kDosOk : kDosDiskFull;
}

DosStatus DosFile::Size(int64_t& size) const {
  size = 0;
  if (fd_ < 0 || lost_) return kDosInvalidHandle;
  struct stat st;
  CountHostCall(HostCall::kStat);
  if (fstat(fd_, &st) != 0) return HostError(errno);
  size = st.st_size;
  return kDosOk;
}

DosStatus DosFile::Truncate(int64_t size) {
  if (fd_ < 0 || lost_) return kDosInvalidHandle;
  // Counted as a write: it changes the file's bytes.
  if (int err = InjectedErrno(FileOp::kWrite); err != 0) return HostError(err);
  if (size < 0) return kDosAccessDenied;
  int r;
  do {
    CountHostCall(HostCall::kTruncate);
    r = ftruncate(fd_, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? kDosOk : HostError(errno);
}

DosStatus DosFile::Commit() {
  if (fd_ < 0 || lost_) return kDosInvalidHandle;
  if (int err = InjectedErrno(FileOp::kCommit); err != 0) return HostError(err);
  int r;
  do {
    CountHostCall(HostCall::kSync);
    r = fdatasync(fd_);
  } while (r != 0 && errno == EINTR);
  // Devices and pipes cannot be synced; there is nothing to commit on them.
  if (r != 0 && (errno == EINVAL || errno == EROFS)) return kDosOk;
  return r == 0 ? kDosOk : HostError(errno);
}

namespace {

// Open-file-description locks (F_OFD_SETLK) are used, not classic POSIX
// record locks: a classic lock belongs to the process and is dropped when
// the process closes ANY descriptor of the file, so closing a second handle
// (another open of the same .HDR) would silently free the first handle's
// lock, and two handles of one process would never conflict. OFD locks
// belong to the open file description, exactly like DOS handle locks.
//
// Sets (F_WRLCK) or clears (F_UNLCK) a handle's lock on a region: 0, or
// the errno of the refusal.
int SetRegionLock(int fd, short type, uint32_t offset, uint32_t length) {
  if (int err = InjectedErrno(FileOp::kLock); err != 0) return err;
  // POSIX reads a length of 0 as "to the end of the file and beyond"; DOS
  // locks nothing for it.
  if (length == 0) return 0;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  int r;
  do {
    CountHostCall(HostCall::kLock);
    r = fcntl(fd, F_OFD_SETLK, &fl);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

}  // namespace

DosStatus DosFile::Lock(uint32_t offset, uint32_t length) {
  if (fd_ < 0 || lost_) return kDosInvalidHandle;
  const int err = SetRegionLock(fd_, F_WRLCK, offset, length);
  if (err == 0) return kDosOk;
  if (LosesHandle(err)) return HostError(err);
  // A write lock needs a descriptor open for writing; a handle that fell
  // back to read-only cannot take one.
  if (err == EBADF) return kDosAccessDenied;
  return LockErrorCode(err);
}

DosStatus DosFile::Unlock(uint32_t offset, uint32_t length) {
  if (fd_ < 0) return kDosInvalidHandle;
  // A lost handle holds no lock any more (the server gave it up with the
  // handle), and no call is made through it.
  if (lost_) return kDosOk;
  const int err = SetRegionLock(fd_, F_UNLCK, offset, length);
  if (err == 0) return kDosOk;
  if (LosesHandle(err)) {
    (void)HostError(err);  // marks the handle lost
    return kDosOk;
  }
  return LockErrorCode(err);
}

}  // namespace owlgate::platform
