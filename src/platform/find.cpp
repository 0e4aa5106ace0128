#include "platform/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_internal.h"

namespace owlgate::platform {

namespace {

// Splits at the last dot: "A.TAR.GZ" is name "A.TAR", extension "GZ"; a
// name with no dot has an empty extension.
void SplitExtension(std::string_view s, std::string_view& name, std::string_view& ext,
                    bool& has_dot) {
  size_t dot = s.find_last_of('.');
  has_dot = dot != std::string_view::npos;
  if (!has_dot) {
    name = s;
    ext = {};
  } else {
    name = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

// One field of an 8.3 name, DOS style: `?` matches any one character, or
// nothing once the name is used up (DOS pads the field with blanks); `*`
// matches the rest of the field (anything after it in the pattern field is
// ignored, as DOS ignores it).
bool MatchField(std::string_view pattern, std::string_view text) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= text.size() || UpperChar(p) != UpperChar(text[i])) return false;
  }
  return text.size() <= pattern.size();
}

}  // namespace

bool MatchesDosWildcard(std::string_view pattern, std::string_view name) {
  if (name.empty()) return false;
  std::string_view pn, pe, nn, ne;
  bool p_dot, n_dot;
  SplitExtension(pattern, pn, pe, p_dot);
  SplitExtension(name, nn, ne, n_dot);
  // A pattern with no dot names files without an extension (DOS expands
  // "FOO*" to "FOO?????.   "), which is why "*.*" is the match-all mask.
  return MatchField(pn, nn) && MatchField(pe, ne);
}

DosStatus FindFiles(std::string_view dos_mask, uint8_t include_attributes,
                    std::vector<FoundFile>& out) {
  out.clear();
  size_t cut = dos_mask.find_last_of("\\/");
  if (cut == std::string_view::npos && dos_mask.size() >= 2 && dos_mask[1] == ':') cut = 1;
  std::string_view dir_part =
      cut == std::string_view::npos ? std::string_view(".") : dos_mask.substr(0, cut + 1);
  std::string_view pattern = cut == std::string_view::npos ? dos_mask : dos_mask.substr(cut + 1);
  if (pattern.empty()) pattern = "*.*";
  std::string host_dir;
  if (int e = ResolveDosPath(dir_part, host_dir); e != kDosOk) return e;
  DIR* d = HostOpenDir(host_dir);
  if (d == nullptr) return kDosPathNotFound;
  if (host_dir.empty() || host_dir.back() != '/') host_dir.push_back('/');
  while (dirent* e = HostReadDir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (!MatchesDosWildcard(pattern, name)) continue;
    FoundFile f;
    f.Name = std::string(name);
    f.HostPath = host_dir + f.Name;
    struct stat st;
    if (HostLstat(f.HostPath, &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      f.IsSymlink = true;
      if (HostStat(f.HostPath, &st) != 0) continue;  // a dangling link
    }
    if (S_ISDIR(st.st_mode)) {
      f.Attributes |= kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      f.Attributes |= kAttrArchive;
      f.Size = st.st_size;
    } else {
      continue;  // sockets, pipes and devices are no files to DOS
    }
    if ((st.st_mode & S_IWUSR) == 0) f.Attributes |= kAttrReadOnly;
    if (name.front() == '.') f.Attributes |= kAttrHidden;
    if ((f.Attributes & kAttrDirectory) && !(include_attributes & kAttrDirectory)) continue;
    if ((f.Attributes & kAttrHidden) && !(include_attributes & kAttrHidden)) continue;
    out.push_back(std::move(f));
  }
  HostCloseDir(d);
  std::sort(out.begin(), out.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.Name < b.Name; });
  return out.empty() ? kDosFileNotFound : kDosOk;
}

}  // namespace owlgate::platform
