#include "platform/dos_error.h"

#include <cerrno>

namespace owlgate::platform {

// Mapped case by case: the data layers retry on 33 (a sharing conflict that
// clears by itself) but stop on the others, so a real I/O error must never
// come out as 33.
DosStatus DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EBADF:
      return kDosInvalidHandle;
    case ENOLCK:
      return kDosSharingBufferExceeded;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    default:
      return kDosAccessDenied;
  }
}

std::string DosErrorText(int code) {
  switch (code) {
    case kDosOk:
      return "no error";
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosInvalidDrive:
      return "no such drive";
    case kDosLockViolation:
      return "locked by another node";
    case kDosReadPastEnd:
      return "file too short";
    case kDosDiskFull:
      return "disk full";
    default:
      return "DOS error " + std::to_string(code);
  }
}

}  // namespace owlgate::platform
