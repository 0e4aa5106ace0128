#include "upload/reply_files.h"

#include "platform/dos_error.h"
#include "platform/exit.h"
#include "terminal/text.h"

namespace owlgate {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(":\\/") == std::string_view::npos;
}

DirectoryListing::DirectoryListing(std::string_view directory) : directory_(directory) {
  std::vector<platform::FoundFile> all;
  if (platform::FindFiles(directory_ + "*.*", platform::kAttrHidden, all) != 0) return;
  for (auto& f : all) {
    if (f.is_symlink) continue;
    if ((f.attributes & platform::kAttrDirectory) != 0) continue;
    if ((f.attributes & platform::kAttrArchive) == 0) continue;
    folded_.emplace(UpperStr(f.name), f.name);
    exact_.emplace(f.name, f.name);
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
  const int err = file.Read(buffer, count);
  if (err == platform::kDosOk) return true;
  if (err == platform::kDosReadPastEnd) return false;
  platform::RuntimeStop(err);
}

int64_t FileSize(const platform::DosFile& file) {
  int64_t size = 0;
  const int err = file.Size(size);
  if (err != platform::kDosOk) platform::RuntimeStop(err);
  return size;
}

}  // namespace owlgate
