// The files a reply packet brings: everything that comes out of a caller's
// archive is caller input. The door opens only plain regular files directly
// inside a directory: a name with a drive or directory part is refused, and
// an entry that is a symbolic link, a directory or anything but a regular
// file counts as missing, so no reply can make the door read (and post)
// anything from outside the work directory.
#ifndef OWLGATE_UPLOAD_REPLY_FILES_H_
#define OWLGATE_UPLOAD_REPLY_FILES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/find.h"

namespace owlgate {

// Not empty, no colon, backslash or slash, and not "." or "..".
bool IsPlainFileName(std::string_view name);

// One look at a directory's regular files (symbolic links and directories
// left out), for repeated lookups while a packet is imported.
class DirectoryListing {
 public:
  // `directory` is a DOS prefix: empty (the current directory) or ending
  // with a separator.
  explicit DirectoryListing(std::string_view directory);
  // The DOS name (directory + name as stored) of the regular file `name`,
  // matched exactly first, else without regard to letter case; empty when
  // there is none or `name` is not plain.
  std::string Find(std::string_view name) const;

 private:
  std::string directory_;
  // Stored name by itself, and by its upper-case form (the first in name
  // order wins among names that differ only in case).
  std::unordered_map<std::string, std::string> exact_;
  std::unordered_map<std::string, std::string> folded_;
};

// Opens the regular file `name` of `directory` (see DirectoryListing) into
// `file`. False when it is missing, not plain, or does not open.
bool OpenPlainFile(std::string_view directory, std::string_view name, platform::DosFile& file);

// Reads exactly `count` bytes at the file pointer. True when they arrived;
// false at the end of the file (fewer bytes left); any other read error
// ends the run through the run-time stop, as an unchecked file error does.
bool ReadExact(platform::DosFile& file, void* buffer, size_t count);
// The file's size; a failure ends the run through the run-time stop.
int64_t FileSize(const platform::DosFile& file);

// Calls `line` for each line of a text file from the file pointer to its
// end, without its LF or CR LF (a last line without one too). A line longer
// than `max_line` characters is skipped whole, so the file's length bounds
// the time and no line's length the memory.
void ForEachTextLine(platform::DosFile& file, size_t max_line,
                     const std::function<void(std::string_view)>& line);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_FILES_H_
