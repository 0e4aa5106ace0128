// Emptying the work directory by mask.
#include "external/delete_files.h"

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/find.h"
#include "platform/host_files.h"

namespace owlgate {
namespace {

// A file that another process removed between the search and the delete
// is deleted all the same; every other failure stops the door.
void Remove(const std::string& host_path) {
  platform::StopOnError(platform::RemoveFileEntry(host_path), platform::kDosFileNotFound);
}

}  // namespace

void DeleteFiles(std::string_view directory, std::string_view mask) {
  std::string search(directory);
  search.append(mask);
  std::vector<platform::FoundFile> found;
  // The normal-file search attribute: hidden entries and directories are
  // never found. Any search error (no match, no such directory) ends quietly.
  if (platform::FindFiles(search, 0, found) == 0) {
    for (const platform::FoundFile& entry : found) {
      if (entry.IsSymlink || (entry.Attributes & platform::kAttrDirectory) ||
          (entry.Attributes & platform::kAttrArchive) == 0) {
        continue;  // links are handled below, as links
      }
      // The host path, not directory + name read again as a DOS name: a
      // host name may hold a backslash that DOS would take for a separator.
      Remove(entry.HostPath);
    }
  }
  // Links go too, as links and never followed, dangling ones and links to
  // directories included: a reply packet may have unpacked a link that
  // would lead the next packet's files (or a file created through a
  // dangling link) somewhere else.
  std::string host_dir;
  if (platform::ResolveDosPath(directory.empty() ? std::string_view(".") : directory, host_dir) !=
      0) {
    return;
  }
  std::vector<std::string> links;
  if (!platform::ListSymbolicLinks(host_dir, links)) return;
  for (const std::string& name : links) {
    if (name[0] == '.' || !platform::MatchesDosWildcard(mask, name)) continue;
    Remove(host_dir + (host_dir.back() == '/' ? "" : "/") + name);
  }
}

}  // namespace owlgate

namespace owlgate {

void EmptyDirectory(std::string_view directory) {
  const std::string dos_dir(directory.empty() ? std::string_view(".") : directory);
  if (!platform::DirectoryExists(dos_dir)) {
    platform::StopOnError(platform::MakeDirectory(dos_dir));
    return;
  }
  std::string host_dir;
  int error = platform::ResolveDosPath(dos_dir, host_dir);
  if (error == 0) error = platform::RemoveAllEntries(host_dir);
  platform::StopOnError(error);
}

}  // namespace owlgate
