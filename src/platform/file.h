// DOS-style file handles on POSIX descriptors.
//
// Every data file is opened read/write with no exclusivity (DOS deny-none),
// close-on-exec. Every operation returns a DosStatus (dos_error.h): the DOS
// error code, 0 = success, so the data layers can apply the BBS's retry
// rules unchanged. Failures can be
// injected per operation for tests (fault_injection.h).
#ifndef OWLGATE_PLATFORM_FILE_H_
#define OWLGATE_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace owlgate::platform {

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();  // closes
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  // Opens an existing file read/write, deny-none (falls back to read-only
  // when the host refuses write access). 2 / 3 / 5 / 15 on failure.
  DosStatus Open(std::string_view dos_name);
  // Creates (or truncates) a file read/write; the new name is upper-cased.
  DosStatus Create(std::string_view dos_name);
  // Creates a file that must not exist yet (80 when something of that name
  // does, a link included), atomically against another process doing the
  // same.
  DosStatus CreateNew(std::string_view dos_name);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& dos_name() const { return dos_name_; }
  const std::string& host_path() const { return host_path_; }

  // Positions the file pointer at an absolute byte offset.
  DosStatus Seek(int64_t position);
  int64_t Tell() const { return pos_; }
  // Reads exactly `count` bytes at the file pointer; a short read is
  // kDosReadPastEnd (100) and `*got` (when given) tells how many arrived.
  DosStatus Read(void* buffer, size_t count, size_t* got = nullptr);
  // Writes exactly `count` bytes; a short write is kDosDiskFull (101).
  DosStatus Write(const void* buffer, size_t count);
  // Size of the file as seen through this handle.
  DosStatus Size(int64_t& size) const;
  // Truncates or extends the file to `size` bytes.
  DosStatus Truncate(int64_t size);
  // fdatasync.
  DosStatus Commit();

  // DOS function 5Ch on this handle: an open-file-description write lock of
  // [offset, offset + length) (F_OFD_SETLK, never waiting in the kernel).
  // Locks belong to the handle, as DOS locks do: two handles conflict even
  // within one process, and closing another handle on the same file does not
  // drop this handle's locks (classic POSIX record locks would be dropped).
  // Conflict: 33; ENOLCK: 36; no locking on the file system: 1; a handle
  // the host gave up (see lost()): 6. A release on the way out that has
  // nothing left to do when Unlock fails drops its status with (void): the
  // lock ends with the handle.
  DosStatus Lock(uint32_t offset, uint32_t length);
  DosStatus Unlock(uint32_t offset, uint32_t length);

  int fd() const { return fd_; }

  // The host gave the handle up (ESTALE, EBADFD): the descriptor no longer
  // stands for the file, and any lock it held may be another node's now.
  // Every later operation fails with kDosInvalidHandle (6) without a host
  // call, so nothing is read or written through it again; Unlock succeeds
  // without a call (no lock is held through it any more). Close clears it.
  bool lost() const { return lost_; }

 private:
  // Create and CreateNew: O_TRUNC or O_EXCL.
  DosStatus CreateWith(std::string_view dos_name, int extra_flags);
  // Takes over `fd`, just opened on `host_path`, with the file pointer at 0.
  void Adopt(int fd, std::string_view dos_name, std::string host_path);
  // The DOS code of a failed host call's errno; marks the handle lost for
  // ESTALE and EBADFD (and then gives kDosInvalidHandle).
  DosStatus HostError(int err) const;

  int fd_ = -1;
  int64_t pos_ = 0;
  // Learned by whichever call meets the loss, Size() among them.
  mutable bool lost_ = false;
  std::string dos_name_;
  std::string host_path_;
};

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_FILE_H_
