// DOS wildcard search (find first / find next).
//
// `*` and `?` within the 8.3 name and extension, `*.*` also matching names
// without a dot, case-insensitive. Attributes as DOS reports them. Host names
// longer than 8.3 split at their last dot; a mask without a dot matches only
// names without an extension, as on DOS. "." and ".." are never reported,
// nor sockets, pipes, devices or dangling links.
#ifndef OWLGATE_PLATFORM_FIND_H_
#define OWLGATE_PLATFORM_FIND_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace owlgate::platform {

enum FileAttribute : uint8_t {
  kAttrReadOnly = 0x01,  // no write permission
  kAttrHidden = 0x02,    // name starts with "."
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,  // any regular file
};

struct FoundFile {
  std::string Name;      // the host name as stored (not upper-cased)
  std::string HostPath;  // full host path
  uint8_t Attributes = 0;
  int64_t Size = 0;
  bool IsSymlink = false;  // the entry itself is a symbolic link
};

// True when `name` matches the DOS wildcard `pattern` (8.3 rules).
bool MatchesDosWildcard(std::string_view pattern, std::string_view name);

// Find first/next collapsed into one call: every entry of the directory named
// by `dos_mask` ("C:\WORK\*.*") that matches its final component, sorted by
// name. Directories and hidden entries are included only when
// `include_attributes` asks for them, as DOS's search attribute does.
// Returns a DOS error code (2/3 when nothing matches or the path is missing,
// 18 "no more files" is reported as 2).
DosStatus FindFiles(std::string_view dos_mask, uint8_t include_attributes,
                    std::vector<FoundFile>& out);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_FIND_H_
