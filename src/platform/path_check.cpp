// DOS name checking on the platform's DOS names.
//
// The checker never changes the process's current directory: where DOS
// sets a drive's directory and reads it back to canonicalise it, the host
// directory is resolved and canonicalised directly.
#include "platform/path_check.h"

#include <string>

#include "common/text.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/host_files.h"
#include "platform/process.h"

namespace owlgate {
namespace {

// The canonical host directory of drive `letter`'s root (links resolved);
// false when the drive has no mapping or its root is no directory.
bool CanonicalDriveRoot(char letter, std::string& root) {
  std::string host;
  if (!platform::DriveRoot(letter, host)) return false;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return platform::CanonicalHostDirectory(host, root);
}

bool CurrentHostDirectory(std::string& dir) { return platform::CanonicalHostDirectory(".", dir); }

// The relative part of `path` below `root`, or false when it lies outside.
bool RelativeTo(const std::string& path, const std::string& root, std::string& relative) {
  if (root == "/") {
    relative = path.substr(1);
    return true;
  }
  if (path == root) {
    relative.clear();
    return true;
  }
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/') {
    relative = path.substr(root.size() + 1);
    return true;
  }
  return false;
}

std::string Backslashed(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// The DOS form of a canonical host directory: "X:\REL\" when it lies on
// drive `letter`, else the host-rooted "\ABS\" (valid wherever a DOS name
// is, PLATFORM section 1).
void DosDirectoryOf(const std::string& host_dir, char letter, std::string& drive,
                    std::string& directory) {
  std::string root;
  std::string relative;
  if (CanonicalDriveRoot(letter, root) && RelativeTo(host_dir, root, relative)) {
    drive = std::string(1, letter) + ":";
    directory = relative.empty() ? "\\" : "\\" + Backslashed(relative) + "\\";
    return;
  }
  drive.clear();
  directory = host_dir == "/" ? "\\" : Backslashed(host_dir) + "\\";
}

int16_t AttributeBits(const platform::HostFileInfo& info) {
  int16_t bits = 0;
  if (info.ReadOnly) bits |= kPathAttrReadOnly;
  if (info.Hidden) bits |= kPathAttrHidden;
  if (info.IsDirectory) bits |= kPathAttrDirectory;
  if (info.IsRegular) bits |= kPathAttrArchive;
  return bits;
}

}  // namespace

int16_t SplitFileName(std::string_view text, std::string& name, std::string& extension) {
  int16_t flags = 0;
  size_t dot = text.find('.');
  name = std::string(text.substr(0, dot));
  if (name.size() > 8) name.resize(8);
  if (!name.empty()) flags |= kPathFileName;
  if (name.find_first_of("?*") != std::string::npos) flags |= kPathWildcard;
  extension.clear();
  if (dot != std::string_view::npos) {
    extension = std::string(text.substr(dot, 4));
    size_t second_dot = extension.find('.', 1);
    if (second_dot != std::string::npos) extension.resize(second_dot);
    flags |= kPathExtension;
    if (extension.find_first_of("?*") != std::string::npos) flags |= kPathWildcard;
  }
  return flags;
}

std::string HostPathOf(std::string_view dos_name) {
  std::string host;
  if (dos_name.size() >= 2 && dos_name[1] == ':' &&
      (dos_name.size() == 2 || !platform::IsDosSeparator(dos_name[2]))) {
    // "X:NAME": relative to the drive's current directory, which is the
    // process's own on the current drive and the drive's root elsewhere.
    char letter = UpperChar(dos_name[0]);
    std::string base;
    if (letter == platform::CurrentDrive()) {
      if (!CurrentHostDirectory(base)) return "";
    } else if (!CanonicalDriveRoot(letter, base)) {
      return "";
    }
    std::string rest(dos_name.substr(2));
    if (rest.empty()) return base;
    if (platform::ResolveDosPath((base == "/" ? "" : base) + "/" + rest, host) != 0) return "";
    return host;
  }
  if (platform::ResolveDosPath(dos_name, host) != 0) return "";
  return host;
}

bool NonDirectoryExists(std::string_view dos_name) {
  platform::HostFileInfo info;
  return platform::StatHostPath(HostPathOf(dos_name), info) && !info.IsDirectory;
}

PathCheck CheckPath(std::string_view text, PathParts& parts) {
  parts = PathParts{};
  size_t pos = 0;
  while (pos < text.size() && IsBlankOrTab(text[pos])) ++pos;
  text.remove_prefix(pos);

  int16_t flags = 0;
  char letter = platform::CurrentDrive();
  bool drive_given = text.size() >= 2 && text[1] == ':';
  if (drive_given) {
    letter = UpperChar(text[0]);
    if (letter < 0x41 || letter > 0x60) return PathCheck{kPathBadDriveLetter, 0};
    flags |= kPathDrive;
    text.remove_prefix(2);
  }

  // The drive's current directory: the process's own on the current drive,
  // the root of any other drive.
  std::string drive_root;
  if (!CanonicalDriveRoot(letter, drive_root)) {
    if (drive_given) return PathCheck{kPathNoDrive, 0};
    drive_root = "/";
  }
  std::string current;
  if (!drive_given || letter == platform::CurrentDrive()) {
    if (!CurrentHostDirectory(current)) return PathCheck{kPathNoDrive, 0};
  } else {
    current = drive_root;
  }

  std::string drive_text = std::string(1, letter) + ":";
  if (text.empty()) {
    DosDirectoryOf(current, letter, parts.Drive, parts.Directory);
    parts.HostDirectory = current;
    flags |= kPathAttrDirectory;
    platform::HostFileInfo info;
    if (current != drive_root) {
      if (!platform::StatHostPath(current, info)) return PathCheck{kPathNoDirectory, 0};
      flags |= AttributeBits(info);
    }
    parts.FullPath = parts.Drive + parts.Directory;
    return PathCheck{0, flags};
  }

  std::string directory_text;
  std::string rest(text);
  size_t last_separator = rest.find_last_of("\\/");
  if (last_separator != std::string::npos) {
    directory_text = rest.substr(0, last_separator + 1);
    rest.erase(0, last_separator + 1);
    flags |= kPathDirectory;
  }

  // "." and "..", "...": directory references, one level up per dot after
  // the first.
  if (rest == "." || rest.rfind("..", 0) == 0) {
    if (rest.find_first_not_of('.') != std::string::npos) return PathCheck{kPathBadReference, 0};
    if (rest == ".") {
      directory_text += ".\\";
    } else {
      for (size_t dots = 1; dots < rest.size(); ++dots) directory_text += "..\\";
    }
    rest.clear();
    flags |= kPathDirectory;
  }
  if (directory_text.size() > kMaxDirectoryPart) return PathCheck{kPathTooLong, 0};

  std::string name;
  std::string extension;
  flags |= SplitFileName(rest, name, extension);

  std::string host_dir = current;
  if (flags & kPathDirectory) {
    std::string resolved;
    // Through the drive when one was named, so ".." stops at its root;
    // else rooted names start at the host root and others at the current
    // directory.
    if (platform::ResolveDosPath((drive_given ? drive_text : "") + directory_text, resolved) != 0 ||
        !platform::CanonicalHostDirectory(resolved, host_dir)) {
      return PathCheck{kPathNoDirectory, 0};
    }
    std::string ignored;
    if (drive_given && !RelativeTo(host_dir, drive_root, ignored)) {
      return PathCheck{kPathNoDirectory, 0};  // ".." past the drive's root
    }
    DosDirectoryOf(host_dir, letter, parts.Drive, parts.Directory);
  } else {
    parts.Drive = drive_text;
  }
  parts.Name = name;
  parts.Extension = extension;
  parts.HostDirectory = host_dir;

  if ((flags & kPathWildcard) == 0) {
    platform::HostFileInfo info;
    if (name.empty() && extension.empty()) {
      flags |= kPathAttrDirectory;
      if (host_dir != drive_root) {
        if (!platform::StatHostPath(host_dir, info)) return PathCheck{kPathNoDirectory, 0};
        flags |= AttributeBits(info);
      }
    } else {
      std::string host;
      std::string candidate = (host_dir == "/" ? "" : host_dir) + "/" + name + extension;
      if (platform::ResolveDosPath(candidate, host) == 0 && platform::StatHostPath(host, info)) {
        if (info.IsDirectory) {
          std::string inner;
          if (!platform::CanonicalHostDirectory(host, inner)) return PathCheck{kPathNoDirectory, 0};
          parts.HostDirectory = inner;
          DosDirectoryOf(inner, letter, parts.Drive, parts.Directory);
          parts.Name.clear();
          parts.Extension.clear();
          flags =
              static_cast<int16_t>((flags & ~(kPathExtension | kPathFileName)) | kPathDirectory);
        } else {
          flags |= kPathExists;
        }
        flags |= AttributeBits(info);
      }
    }
  }
  parts.FullPath = parts.Drive + parts.Directory + parts.Name + parts.Extension;
  return PathCheck{0, flags};
}

}  // namespace owlgate
