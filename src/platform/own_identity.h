// Who and where the running program is: its own executable (to find the
// programs installed beside it) and the account it runs as (to map an ssh
// account to a BBS name the sysop configured).
#ifndef OWLGATE_PLATFORM_OWN_IDENTITY_H_
#define OWLGATE_PLATFORM_OWN_IDENTITY_H_

#include <string>

namespace owlgate::platform {

// The directory of the running executable as a host path, without a
// trailing "/"; "" when the host does not tell.
std::string OwnExecutableDirectory();
// The login name of the real user id; "" when the account has no entry.
std::string AccountName();
// A host path that names an executable regular file.
bool IsExecutableFile(const std::string& host_path);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_OWN_IDENTITY_H_
