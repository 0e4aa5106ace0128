// Checking a DOS program or directory name: its parts, its canonical
// directory and what it names, as DOS's own checks would answer, on the
// platform's DOS names (PLATFORM section 1: drive variables, host-rooted
// names, case-insensitive components).
#ifndef OWLGATE_PLATFORM_PATH_CHECK_H_
#define OWLGATE_PLATFORM_PATH_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace owlgate {

// CheckPath's flags (PathCheck::Flags).
inline constexpr int16_t kPathWildcard = 0x0001;   // "?" or "*" in name or extension
inline constexpr int16_t kPathExtension = 0x0002;  // a "." after the name part
inline constexpr int16_t kPathFileName = 0x0004;
inline constexpr int16_t kPathDirectory = 0x0008;  // a directory part, or a directory named
inline constexpr int16_t kPathDrive = 0x0010;
inline constexpr int16_t kPathExists = 0x0020;  // names an existing non-directory
// Bits 8..14: the DOS attribute byte of what was found, shifted left 8.
inline constexpr int16_t kPathAttrReadOnly = 0x0100;
inline constexpr int16_t kPathAttrHidden = 0x0200;
inline constexpr int16_t kPathAttrDirectory = 0x1000;  // also: only a drive/directory named
inline constexpr int16_t kPathAttrArchive = 0x2000;

// CheckPath's errors (PathCheck::Error), negative as DOS's path checker gave
// them.
inline constexpr int16_t kPathNoDrive = -1;         // drive not mapped
inline constexpr int16_t kPathNoDirectory = -2;     // directory missing or unreadable
inline constexpr int16_t kPathBadReference = -3;    // "..x" as a name part
inline constexpr int16_t kPathBadDriveLetter = -4;  // not 41h..60h before ":"
inline constexpr int16_t kPathTooLong = -5;         // directory part too long
// -6 (critical error during the check) has no POSIX counterpart: a device
// that is not ready fails the host call with an errno instead.

// DOS limits a directory part to 66 characters and a program path to 80;
// host directories are routinely longer, so the host's own path limit
// applies here instead.
inline constexpr size_t kMaxDirectoryPart = 4095;

struct PathParts {
  std::string Drive;      // "C:" or "" (a host-rooted directory outside every drive)
  std::string Directory;  // absolute, "\" at both ends, when one was given; else ""
  std::string Name;       // at most 8 characters
  std::string Extension;  // "." and at most 3 characters, or ""
  std::string FullPath;   // drive + directory + name + extension ("" after an error)
  // The canonical host directory the name lies in (the drive's current
  // directory when no directory part was given); "" after an error.
  std::string HostDirectory;
};

// What CheckPath found: an error, or the flags that describe the name.
struct PathCheck {
  int16_t Error = 0;  // 0, or one of the kPath errors above (-1..-5)
  int16_t Flags = 0;  // the kPath flags above; 0 after an error
};

PathCheck CheckPath(std::string_view name, PathParts& parts);

// The 8.3 split of a name with no drive or directory: at most 8 characters
// of name and "." + at most 3 of extension, the rest dropped. Returns the
// kPathFileName, kPathExtension and kPathWildcard flags that apply.
int16_t SplitFileName(std::string_view text, std::string& name, std::string& extension);

// A DOS name (as CheckPath's full paths are written, "C:NAME" relative to
// the drive's current directory included) to its host path.
std::string HostPathOf(std::string_view dos_name);

// True when the name stands for something on the host that is not a
// directory (links followed; platform::FileExists asks for a regular file).
bool NonDirectoryExists(std::string_view dos_name);

}  // namespace owlgate

#endif  // OWLGATE_PLATFORM_PATH_CHECK_H_
