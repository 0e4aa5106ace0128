// Clearing files out of the work directories.
#ifndef OWLGATE_EXTERNAL_DELETE_FILES_H_
#define OWLGATE_EXTERNAL_DELETE_FILES_H_

#include <string_view>

namespace owlgate {

// Deletes every regular file of `directory` whose name matches the DOS
// wildcard `mask`. `directory` is a plain prefix: empty (the current
// directory) or ending with a backslash. Hidden files (a leading ".") and
// subdirectories are never touched; a symbolic link is removed as a link
// and its target is never followed. A directory that does not exist or
// holds no match is no error. A deletion that fails stops the door through
// the run-time stop (platform::RuntimeStop) with the DOS error code.
// A file already gone when its turn comes (another process removed it) counts
// as deleted.
void DeleteFiles(std::string_view directory, std::string_view mask);

// Empties a directory of everything in it, whatever its name, type or first
// character: hidden names, symbolic links (removed as links, never
// followed) and subdirectories with their contents. A directory that does
// not exist is created (its parent must exist). A failure stops the door
// through the run-time stop, as DeleteFiles does.
void EmptyDirectory(std::string_view directory);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_DELETE_FILES_H_
