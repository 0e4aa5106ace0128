// The names the door supplies to outside programs, as host names.
//
// A supplied DOS name resolves as the door resolves its own names (drive
// variables, either separator, components matched without regard to case):
// the program gets the absolute host path, one argument whatever it holds.
// A directory's every file ("DIR\*.*", the DOS mask that matches every
// name, extension or not) becomes the host paths of the directory's plain
// files, sorted: regular files, read-only ones included; never hidden
// files, subdirectories or symbolic links.
#ifndef OWLGATE_EXTERNAL_HOST_NAMES_H_
#define OWLGATE_EXTERNAL_HOST_NAMES_H_

#include <string>
#include <vector>

#include "external/filled_command.h"
#include "platform/dos_error.h"

namespace owlgate {

// The host names a supplied piece stands for (a kName piece: exactly one;
// kEveryFile: none or more). Returns 0 or the DOS error code of a name that
// names nothing on this host (15: a drive with no mapping), leaving `names`
// empty then. A kText piece gives its text unchanged.
platform::DosStatus HostNamesOf(const CommandPiece& piece, std::vector<std::string>& names);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_HOST_NAMES_H_
