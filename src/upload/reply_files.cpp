/*
 * Looks up and reads packet files by way of a directory listing. OpenPlainFile takes a new listing
 * on each call and opens only a name found in it, so the filters in the constructor decide what
 * can be opened. The read helpers treat reaching the end of the file as a normal result and hand
 * other errors to StopOnError.
 */
#include "upload/reply_files.h"

#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/exit.h"

namespace owlgate {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(":\\/") == std::string_view::npos;
}

DirectoryListing::DirectoryListing(std::string_view directory) : directory_(directory) {
  std::vector<platform::FoundFile> all;
  // A failed search leaves both maps empty, so every name then counts as missing.
  if (platform::FindFiles(directory_ + "*.*", platform::kAttrHidden, all) != 0) return;
  for (auto& f : all) {
    if (f.IsSymlink) continue;
    if ((f.Attributes & platform::kAttrDirectory) != 0) continue;
    if ((f.Attributes & platform::kAttrArchive) == 0) continue;
    // emplace keeps the first entry for a key: of "A.TXT" and "a.txt" the one listed first answers
    // a lookup for "A.txt", while exact_ holds both.
    folded_.emplace(UpperStr(f.Name), f.Name);
    exact_.emplace(f.Name, f.Name);
  }
}

std::string DirectoryListing::Find(std::string_view name) const {
  if (!IsPlainFileName(name)) return {};
  const auto exact = exact_.find(std::string(name));
  if (exact != exact_.end()) return directory_ + exact->second;
  const auto folded = folded_.find(UpperStr(name));
  return folded != folded_.end() ? directory_ + folded->second : std::string();
}

bool OpenPlainFile(std::string_view directory, std::string_view name, platform::DosFile& file) {
  const std::string dos_name = DirectoryListing(directory).Find(name);
  if (dos_name.empty()) return false;
  return file.Open(dos_name) == platform::kDosOk;
}

bool ReadExact(platform::DosFile& file, void* buffer, size_t count) {
  return platform::StopOnError(file.Read(buffer, count), platform::kDosReadPastEnd);
}

int64_t FileSize(const platform::DosFile& file) {
  int64_t size = 0;
  platform::StopOnError(file.Size(size));
  return size;
}

void ForEachTextLine(platform::DosFile& file, size_t max_line,
                     const std::function<void(std::string_view)>& line) {
  constexpr size_t kChunk = 4096;
  std::string current;
  bool too_long = false;
  auto end_line = [&] {
    if (!current.empty() && current.back() == '\r') current.pop_back();
    if (!too_long && current.size() <= max_line) line(current);
    current.clear();
    too_long = false;
  };
  std::string chunk;
  bool pending = false;  // characters after the last LF
  for (;;) {
    chunk.resize(kChunk);
    size_t got = 0;
    platform::StopOnError(file.Read(chunk.data(), chunk.size(), &got), platform::kDosReadPastEnd);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\n') {
        end_line();
        pending = false;
        continue;
      }
      pending = true;
      if (current.size() <= max_line) {
        current.push_back(c);  // one over: room for the CR of CR LF
      } else {
        // The length alone would not do: with max_line 255, a CR as 256th character followed by
        // more text would be stripped, and the cut line would pass as 255 long.
        too_long = true;
      }
    }
  }
  // A file ending in LF gets no extra empty line here.
  if (pending) end_line();
}

}  // namespace owlgate
