// Host-file facts and descriptor handling for the door's direct program
// executor and program search (command-line word SWAP), and for the work
// directory clean-up. Everything here takes host paths (already resolved
// from DOS names) and answers with DOS error codes.
#ifndef OWLGATE_PLATFORM_HOST_FILES_H_
#define OWLGATE_PLATFORM_HOST_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace owlgate::platform {

struct HostFileInfo {
  bool IsDirectory = false;
  bool IsRegular = false;
  bool Executable = false;  // regular file with an execute permission bit
  bool ReadOnly = false;    // no write permission for the door
  bool Hidden = false;      // final component starts with "."
};

// Follows links (a program on PATH is often a link). False when the path
// cannot be read (it does not exist, or a component is not searchable).
bool StatHostPath(const std::string& host_path, HostFileInfo& info);

// The canonical absolute form of an existing directory (symbolic links
// and "." / ".." resolved). False when it does not exist or is no directory.
bool CanonicalHostDirectory(const std::string& host_path, std::string& canonical);

// True when the file's first two bytes are "#!" (a script the kernel would
// run if it had the execute bit).
bool StartsWithInterpreterLine(const std::string& host_path);

// Removes one directory entry that must be a regular file or a symbolic
// link; a link is removed as a link and never followed. Directories and
// other special files are refused with 5 (access denied). DOS error code.
DosStatus RemoveFileEntry(const std::string& host_path);

// The names of the symbolic links in a host directory (dangling ones and
// links to directories included, which a DOS-style search never reports).
// False when the directory cannot be read.
bool ListSymbolicLinks(const std::string& host_dir, std::vector<std::string>& names);

// Removes every entry of a host directory, whatever its name, type or first
// character: files, symbolic links (as links, never followed), and
// subdirectories with all they hold, however deep (a subdirectory is taken
// apart without following any link and without one open descriptor per
// level). The directory itself stays. An entry already gone counts as
// removed. DOS error code of the first entry that could not be removed.
DosStatus RemoveAllEntries(const std::string& host_dir);

// The bytes of every regular file in a host directory and its
// subdirectories, links not followed. False when it cannot be walked.
bool DirectoryTreeBytes(const std::string& host_dir, int64_t& bytes);

// The bytes a program of the door could still write on the file system
// that holds a host directory. False when it cannot be asked.
bool FreeBytesOn(const std::string& host_dir, int64_t& bytes);

// Redirection files for a child's standard handles. The descriptor is
// close-on-exec in the door (the child gets it only as 0, 1 or 2).
enum class RedirectMode { kInput, kOutputCreate, kOutputAppend };
// kOutputAppend opens an existing file for reading and writing at its end
// and creates the file when that fails, as DOS's open-then-create does.
DosStatus OpenRedirectFile(const std::string& host_path, RedirectMode mode, int& fd);

void CloseDescriptor(int fd);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_HOST_FILES_H_
