// Shared by the file layer's sources; not for the door's code.
#ifndef OWLGATE_PLATFORM_FILE_INTERNAL_H_
#define OWLGATE_PLATFORM_FILE_INTERNAL_H_

#include <string>

namespace owlgate::platform {

// errno of a failed open (or other call naming `host_path`) as DOS reports
// it: ENOENT is 3 when a directory on the way is missing, else 2.
int OpenErrorCode(int err, const std::string& host_path);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_FILE_INTERNAL_H_
