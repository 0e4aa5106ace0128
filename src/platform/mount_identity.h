// Which host and which mount a directory is seen through.
#ifndef OWLGATE_PLATFORM_MOUNT_IDENTITY_H_
#define OWLGATE_PLATFORM_MOUNT_IDENTITY_H_

#include <cstdint>
#include <string>

namespace owlgate::platform {

// A number naming the host (its name and the boot it is in) and the mounted
// file system `host_dir` lies on (the device number the host gives that
// mount): two processes that get the same number share one kernel's page
// cache of the directory's files. 0 when `host_dir` cannot be looked at.
uint32_t MountIdentity(const std::string& host_dir);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_MOUNT_IDENTITY_H_
