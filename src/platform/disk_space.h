// Free room on the disk that holds a directory (DOS function 36h, "get
// disk free space", answered by statvfs).
#ifndef OWLGATE_PLATFORM_DISK_SPACE_H_
#define OWLGATE_PLATFORM_DISK_SPACE_H_

#include <cstdint>
#include <string_view>

#include "platform/dos_error.h"

namespace owlgate::platform {

// Bytes an unprivileged writer may still put on the file system holding
// `dos_dir` (empty: the current directory). A DOS error code; `bytes` is 0
// when it fails.
DosStatus FreeDiskBytes(std::string_view dos_dir, int64_t& bytes);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_DISK_SPACE_H_
