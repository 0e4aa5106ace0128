// Emptying the work directory by mask.
#include <string>
#include <vector>

#include "external/command_line.h"
#include "platform/exec_direct.h"
#include "platform/exit.h"
#include "platform/find.h"

namespace owlgate {

void DeleteFiles(std::string_view directory, std::string_view mask) {
  std::string search(directory);
  search.append(mask);
  std::vector<platform::FoundFile> found;
  // The normal-file search attribute: hidden entries and directories are
  // never found. Any search error (no match, no such directory) ends quietly.
  if (platform::FindFiles(search, 0, found) != 0) return;
  for (const platform::FoundFile& entry : found) {
    // Only regular files and links (removed as links, never followed): a
    // reply packet may have unpacked a link that would otherwise lead the
    // next packet's files somewhere else.
    if (!entry.is_symlink && (entry.attributes & platform::kAttrArchive) == 0) continue;
    if (entry.attributes & platform::kAttrDirectory && !entry.is_symlink) continue;
    // The host path, not directory + name re-read as a DOS name: a host
    // name may hold a backslash that DOS would take for a separator.
    int error = platform::RemoveFileEntry(entry.host_path);
    if (error != 0) platform::RuntimeStop(error);
  }
}

}  // namespace owlgate
