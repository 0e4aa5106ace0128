// DOS names to host paths.
//
// `\` and `/` both separate; `X:` maps to $OWLGATE_DRIVE_X (C: defaults to
// the host root "/"; an unmapped drive is DOS error 15); a name without a
// drive is relative to the current directory, or to the host root when it
// starts with a separator. Each existing component is matched without
// regard to letter case (an exact-case match wins); components that do not
// exist yet are upper-cased, as DOS stores every name.
#ifndef OWLGATE_PLATFORM_DOS_PATH_H_
#define OWLGATE_PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace owlgate::platform {

// Resolves `dos_name` to a host path. Returns a DOS error code (0 on
// success). Missing final (or intermediate) components are not an error here:
// they come out upper-cased, so the result names where DOS would create the
// file; opening it then reports 2 or 3 as appropriate. ".." never climbs
// above the root of the drive the name starts on. A trailing separator is
// kept ("C:\WORK\" gives "/WORK/" style results). A name holding a NUL
// byte is refused with 3.
DosStatus ResolveDosPath(std::string_view dos_name, std::string& host_path);

// The host path of `dos_name` taken as written, with no lookup at all:
// separators made `/`, a drive's root put in front of an absolute name on
// that drive, a relative name left relative to the current directory. True
// when that is the path ResolveDosPath gives for it whenever every
// component exists in exactly that case; false (and ResolveDosPath is the
// way) for a name with "..", a drive-relative name ("C:NAME"), a trailing
// separator, an unmapped drive, a NUL byte or nothing at all.
bool LiteralDosPath(std::string_view dos_name, std::string& host_path);

// `\` or `/`: either separates the components of a DOS name.
inline bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

// The current drive letter ('C' when no mapped drive holds the current
// directory) and the current directory as a DOS path ("C:\SL\").
char CurrentDrive();
std::string CurrentDosDirectory();

// The host directory of drive `drive` (C: is "/" unless mapped); false when
// the drive does not exist.
bool DriveRoot(char drive, std::string& root);
// A host path as a DOS name on the drive whose root holds it ("C:\SL\"
// style, backslashes); a path that no drive holds comes back unchanged.
std::string HostPathToDos(const std::string& host_path);
// The absolute host path a DOS name resolves to, for an operator's message;
// the name itself when it does not resolve (a drive with no mapping).
std::string HostPathForMessage(std::string_view dos_name);
// The same, with the components that do not exist yet spelled as written
// rather than upper-cased: the directory a sysop is told to create, so that
// "packets/" is not shown as ".../PACKETS/", which reads as another name.
// (Either spelling is found afterwards: names match without regard to case.)
std::string HostPathAsWritten(std::string_view dos_name);
// ASCII upper case, as DOS stores every name (bytes above 7Fh unchanged).
std::string UpperDosName(std::string_view name);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_DOS_PATH_H_
