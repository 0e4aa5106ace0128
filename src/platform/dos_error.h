// DOS error codes as the door's code sees them, and the errno mapping.
#ifndef OWLGATE_PLATFORM_DOS_ERROR_H_
#define OWLGATE_PLATFORM_DOS_ERROR_H_

#include <string>

namespace owlgate::platform {

// The subset of DOS error codes the host can produce (see the mapping in
// dos_error.cpp). 0 is success.
enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,  // also: file system without locking ("Share not detected")
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidDrive = 15,
  kDosLockViolation = 33,
  kDosFileExists = 80,  // a create that must not replace a file found one
  kDosSharingBufferExceeded = 36,
  kDosReadPastEnd = 100,  // short read
  kDosDiskFull = 101,     // short write
};

// A few words for an operator's message ("path not found", "access denied");
// "DOS error N" for a code without its own words.
std::string DosErrorText(int code);

// What a call of the file layer answers: a DOS error code, 0 for success.
// Dropping it unread is a compile warning; a call whose failure the caller
// may let go (a clean-up, a release on the way out) says so with (void).
// It stands wherever the code itself is wanted (compared, printed in "Dos
// error #N", passed on), so the messages built from it are those the door
// always printed.
class [[nodiscard]] DosStatus {
 public:
  constexpr DosStatus() = default;
  constexpr DosStatus(int code) : code_(code) {}

  constexpr bool ok() const { return code_ == kDosOk; }
  constexpr int code() const { return code_; }
  constexpr operator int() const { return code_; }
  // DosErrorText of the code.
  std::string Text() const { return DosErrorText(code_); }

 private:
  int code_ = kDosOk;
};

// Maps a host errno to the DOS code the door expects. Unknown errno values
// map to 5 (access denied), the DOS catch-all for a failed file call.
DosStatus DosErrorFromErrno(int err);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_DOS_ERROR_H_
