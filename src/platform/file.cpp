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
#include "platform/file_internal.h"

namespace owlgate::platform {

namespace {

// DOS reports a missing directory on the way (3) apart from a missing file
// in an existing directory (2); ENOENT alone does not tell them apart.
int NotFoundCode(const std::string& host_path) {
  std::string dir = host_path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  size_t slash = dir.find_last_of('/');
  dir = (slash == std::string::npos) ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosFileNotFound;
}

}  // namespace

int OpenErrorCode(int err, const std::string& host_path) {
  if (err == ENOENT) return NotFoundCode(host_path);
  return DosErrorFromErrno(err);
}

int OpenHostPath(const std::string& host_path, int flags, unsigned mode) {
  int fd;
  do {
    fd = open(host_path.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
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
int LockErrorCode(int err) {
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
      dos_name_(std::move(other.dos_name_)),
      host_path_(std::move(other.host_path_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    pos_ = other.pos_;
    dos_name_ = std::move(other.dos_name_);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

int DosFile::Open(std::string_view dos_name) {
  Close();
  std::string host;
  if (int e = ResolveDosPath(dos_name, host); e != kDosOk) return e;
  if (int err = InjectedErrno(FileOp::kOpen); err != 0) return OpenErrorCode(err, host);
  int fd = OpenHostPath(host, O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = OpenHostPath(host, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  }
  if (fd < 0) return OpenErrorCode(errno, host);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;  // DOS refuses to open a directory as a file
  }
  Adopt(fd, dos_name, std::move(host));
  return kDosOk;
}

int DosFile::Create(std::string_view dos_name) { return CreateWith(dos_name, O_TRUNC); }

int DosFile::CreateNew(std::string_view dos_name) { return CreateWith(dos_name, O_EXCL); }

int DosFile::CreateWith(std::string_view dos_name, int extra_flags) {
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
  dos_name_ = std::string(dos_name);
  host_path_ = std::move(host_path);
}

void DosFile::Close() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
  pos_ = 0;
}

int DosFile::Seek(int64_t position) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (int err = InjectedErrno(FileOp::kSeek); err != 0) return DosErrorFromErrno(err);
  if (position < 0) return kDosAccessDenied;
  pos_ = position;
  return kDosOk;
}

int DosFile::Read(void* buffer, size_t count, size_t* got) {
  if (got != nullptr) *got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  bool halve = false;
  if (int err = InjectedErrno(FileOp::kRead, &halve); err != 0) return DosErrorFromErrno(err);
  const size_t want = halve ? count / 2 : count;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < want) {
    ssize_t n = pread(fd_, out + done, want - done, static_cast<off_t>(pos_));
    if (n < 0 && errno == EINTR) continue;  // an interrupted read is retried
    if (n < 0) {
      if (got != nullptr) *got = done;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    pos_ += n;
  }
  if (got != nullptr) *got = done;
  return done == count ? kDosOk : kDosReadPastEnd;
}

int DosFile::Write(const void* buffer, size_t count) {
  if (fd_ < 0) return kDosInvalidHandle;
  bool halve = false;
  if (int err = InjectedErrno(FileOp::kWrite, &halve); err != 0) return DosErrorFromErrno(err);
  const size_t want = halve ? count / 2 : count;
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < want) {
    ssize_t n = pwrite(fd_, in + done, want - done, static_cast<off_t>(pos_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes already written stay written, as on DOS; a full disk is the
      // short write DOS reports as 101.
      return errno == ENOSPC || errno == EDQUOT ? kDosDiskFull : DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    pos_ += n;
  }
  return done == count ? kDosOk : kDosDiskFull;
}

int DosFile::Size(int64_t& size) const {
  size = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  size = st.st_size;
  return kDosOk;
}

int DosFile::Truncate(int64_t size) {
  if (fd_ < 0) return kDosInvalidHandle;
  // Counted as a write: it changes the file's bytes.
  if (int err = InjectedErrno(FileOp::kWrite); err != 0) return DosErrorFromErrno(err);
  if (size < 0) return kDosAccessDenied;
  int r;
  do {
    r = ftruncate(fd_, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? kDosOk : DosErrorFromErrno(errno);
}

int DosFile::Commit() {
  if (fd_ < 0) return kDosInvalidHandle;
  if (int err = InjectedErrno(FileOp::kCommit); err != 0) return DosErrorFromErrno(err);
  int r;
  do {
    r = fdatasync(fd_);
  } while (r != 0 && errno == EINTR);
  // Devices and pipes cannot be synced; there is nothing to commit on them.
  if (r != 0 && (errno == EINVAL || errno == EROFS)) return kDosOk;
  return r == 0 ? kDosOk : DosErrorFromErrno(errno);
}

namespace {

// Open-file-description locks (F_OFD_SETLK) are used, not classic POSIX
// record locks: a classic lock belongs to the process and is dropped when
// the process closes ANY descriptor of the file, so closing a second handle
// (another open of the same .HDR) would silently free the first handle's
// lock, and two handles of one process would never conflict. OFD locks
// belong to the open file description, exactly like DOS handle locks.
//
// Sets (F_WRLCK) or clears (F_UNLCK) a handle's lock on a region; a DOS code.
int SetRegionLock(int fd, short type, uint32_t offset, uint32_t length) {
  if (fd < 0) return kDosInvalidHandle;
  if (int err = InjectedErrno(FileOp::kLock); err != 0) return LockErrorCode(err);
  // POSIX reads a length of 0 as "to the end of the file and beyond"; DOS
  // locks nothing for it.
  if (length == 0) return kDosOk;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  int r;
  do {
    r = fcntl(fd, F_OFD_SETLK, &fl);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return kDosOk;
  // A write lock needs a descriptor open for writing; a handle that fell
  // back to read-only cannot take one.
  if (type == F_WRLCK && errno == EBADF) return kDosAccessDenied;
  return LockErrorCode(errno);
}

}  // namespace

int DosFile::Lock(uint32_t offset, uint32_t length) {
  return SetRegionLock(fd_, F_WRLCK, offset, length);
}

int DosFile::Unlock(uint32_t offset, uint32_t length) {
  return SetRegionLock(fd_, F_UNLCK, offset, length);
}

}  // namespace owlgate::platform
