// Whole-file operations on DOS names: delete, rename, directories, copies
// and the small text files of the door. Each returns a DosStatus
// (dos_error.h) unless it answers a question.
#ifndef OWLGATE_PLATFORM_FILE_OPS_H_
#define OWLGATE_PLATFORM_FILE_OPS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace owlgate::platform {

// Removes a regular file, or a symbolic link as a link (never its target);
// directories and devices are refused with 5. A clean-up that removes what
// it made may drop a failure it can do nothing about, with (void).
DosStatus DeleteFile(std::string_view dos_name);
// The new name is stored upper-cased. Renaming onto another existing file is
// refused with 5, as on DOS; a change of letter case only is allowed.
DosStatus RenameFile(std::string_view from, std::string_view to);
// Renames an existing file found under another letter case to its DOS name
// in upper case, so an outside program handed the DOS name finds it
// (a reply packet that arrived as mybbs.rep becomes MYBBS.REP).
DosStatus RenameToUpperCase(std::string_view dos_name);
DosStatus MakeDirectory(std::string_view dos_name);
// Copies a regular file byte for byte (the door's own copies: reader files
// into a packet, the local-run packet and reply copies). Never runs a shell.
// Copying a file onto itself is refused with 5. With `replace` false an
// existing target is left as it is and the copy refused with 80.
DosStatus CopyFile(std::string_view from, std::string_view to, bool replace = true);
bool FileExists(std::string_view dos_name);  // a regular file
// The size of the regular file at `dos_name` taken exactly as written (no
// search without regard to case), in one call: false when there is none
// there, or the name needs the search (see LiteralDosPath).
bool FileSizeAsWritten(std::string_view dos_name, int64_t& size);
bool DirectoryExists(std::string_view dos_name);
// Whether a directory can take the door's work files: 0, or 3 with
// `reason` "not found" or "not a directory", or 5 with "not writable"
// (write and search permission, a read-only file system included).
DosStatus CheckWorkDirectory(std::string_view dos_name, std::string& reason);
// Reads/writes a whole small file (the door's text files).
DosStatus ReadWholeFile(std::string_view dos_name, std::string& contents);
DosStatus WriteWholeFile(std::string_view dos_name, std::string_view contents);
// Appends bytes to a file, creating it if needed (the activity log).
DosStatus AppendToFile(std::string_view dos_name, std::string_view bytes);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_FILE_OPS_H_
