#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/file_calls.h"
#include "platform/file_internal.h"

namespace owlgate::platform {

namespace {

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string CurrentHostDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    CountHostCall(HostCall::kDirectory);
    if (getcwd(buf.data(), buf.size()) != nullptr) break;
    if (buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// Strips trailing slashes except the root's own.
std::string TrimTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Finds `name` in `dir`: an exact-case entry wins; otherwise the first entry
// (in byte order, so the choice is stable) that equals it without regard to
// ASCII letter case. Empty when there is none.
std::string MatchComponent(const std::string& dir, std::string_view name) {
  std::string exact = JoinHost(dir, name);
  struct stat st;
  if (HostLstat(exact, &st) == 0) return std::string(name);
  DIR* d = HostOpenDir(dir);
  if (d == nullptr) return {};
  std::string best;
  while (dirent* e = HostReadDir(d)) {
    std::string_view entry(e->d_name);
    if (EqualsIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  HostCloseDir(d);
  return best;
}

// True when `path` is `root` or lies below it.
bool IsUnder(const std::string& path, const std::string& root) {
  if (root == "/" || path == root) return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

std::string UpperDosName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool DriveRoot(char drive, std::string& root) {
  drive = UpperChar(drive);
  if (drive < 'A' || drive > 'Z') return false;
  std::string var = "OWLGATE_DRIVE_";
  var.push_back(drive);
  if (const char* v = std::getenv(var.c_str()); v != nullptr && *v != '\0') {
    root = v;
    return true;
  }
  if (drive == 'C') {
    root = "/";
    return true;
  }
  return false;
}

namespace {

// ResolveDosPath, with missing components upper-cased (as DOS would create
// them) or kept as written.
DosStatus Resolve(std::string_view dos_name, std::string& host_path, bool upper_missing) {
  // The host would end the name at a NUL byte and open something else than
  // the name the door checked; no file has such a name.
  if (dos_name.find('\0') != std::string_view::npos) return kDosPathNotFound;
  std::string base;   // host directory the components start from
  std::string floor;  // ".." never climbs above this (a drive's root)
  bool had_drive =
      dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'));
  std::string_view rest = dos_name;
  if (had_drive) {
    char drive = UpperChar(dos_name[0]);
    std::string root;
    if (!DriveRoot(drive, root)) return kDosInvalidDrive;
    rest.remove_prefix(2);
    floor = TrimTrailingSlashes(root);
    // "X:NAME" is relative to the current directory when X: is the current
    // drive, else to that drive's root (each drive's own current directory
    // is its root here).
    if (rest.empty() || !IsDosSeparator(rest.front())) {
      std::string cwd = CurrentHostDirectory();
      base = (drive == CurrentDrive() && IsUnder(cwd, floor)) ? cwd : floor;
    } else {
      base = floor;
    }
  } else if (!rest.empty() && IsDosSeparator(rest.front())) {
    base = "/";
    floor = "/";
  } else {
    base = CurrentHostDirectory();
    floor = "/";
  }

  bool trailing = !rest.empty() && IsDosSeparator(rest.back());
  std::string current = TrimTrailingSlashes(base);
  bool exists = true;  // `current` exists on the host so far
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsDosSeparator(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !IsDosSeparator(rest[j])) ++j;
    std::string_view comp = rest.substr(i, j - i);
    i = j;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (current.size() > floor.size()) {
        size_t slash = current.find_last_of('/');
        current = (slash == 0) ? "/" : current.substr(0, slash);
        if (current.size() < floor.size()) current = floor;
      }
      continue;
    }
    std::string found;
    if (exists) found = MatchComponent(current, comp);
    if (found.empty()) {
      exists = false;
      found = upper_missing ? UpperDosName(comp) : std::string(comp);
    }
    current = JoinHost(current, found);
  }
  if (trailing && current.back() != '/') current.push_back('/');
  host_path = current;
  return kDosOk;
}

// `host` made absolute against the current directory.
std::string Absolute(const std::string& host) {
  if (!host.empty() && host[0] == '/') return host;
  std::string dir = CurrentHostDirectory();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return host.empty() ? dir : dir + host;
}

}  // namespace

DosStatus ResolveDosPath(std::string_view dos_name, std::string& host_path) {
  return Resolve(dos_name, host_path, /*upper_missing=*/true);
}

bool LiteralDosPath(std::string_view dos_name, std::string& host_path) {
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos) return false;
  if (IsDosSeparator(dos_name.back())) return false;
  std::string_view rest = dos_name;
  std::string out;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char drive = rest[0];
    if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))) return false;
    rest.remove_prefix(2);
    if (rest.empty() || !IsDosSeparator(rest.front())) return false;
    if (!DriveRoot(drive, out)) return false;
    out = TrimTrailingSlashes(out);
    if (out == "/") out.clear();
  }
  size_t i = 0;
  while (i < rest.size()) {
    const bool separator = IsDosSeparator(rest[i]);
    size_t j = i;
    while (j < rest.size() && IsDosSeparator(rest[j]) == separator) ++j;
    const std::string_view run = rest.substr(i, j - i);
    if (separator) {
      out.push_back('/');
    } else {
      if (run == "..") return false;
      out.append(run);
    }
    i = j;
  }
  host_path = std::move(out);
  return true;
}

char CurrentDrive() {
  std::string cwd = CurrentHostDirectory();
  char best = 'C';
  size_t best_len = 0;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string var = "OWLGATE_DRIVE_";
    var.push_back(d);
    const char* v = std::getenv(var.c_str());
    if (v == nullptr || *v == '\0') continue;
    std::string root = TrimTrailingSlashes(v);
    bool holds = IsUnder(cwd, root);
    if (holds && root.size() > best_len) {
      best = d;
      best_len = root.size();
    }
  }
  return best;
}

std::string HostPathToDos(const std::string& host_path) {
  char drive = 'C';
  std::string rest = host_path;
  size_t best_len = 0;
  bool mapped = false;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string root;
    if (!DriveRoot(d, root)) continue;
    root = TrimTrailingSlashes(root);
    bool holds = IsUnder(host_path, root);
    if (holds && (!mapped || root.size() > best_len)) {
      drive = d;
      best_len = root == "/" ? 0 : root.size();
      mapped = true;
    }
  }
  if (!mapped) return host_path;  // no drive holds it: the host path serves
  rest = host_path.substr(best_len);
  std::string out;
  out.push_back(drive);
  out.push_back(':');
  for (char c : rest) out.push_back(c == '/' ? '\\' : c);
  if (out.size() == 2 || out[2] != '\\') out.insert(out.begin() + 2, '\\');
  return out;
}

std::string CurrentDosDirectory() {
  std::string dos = HostPathToDos(CurrentHostDirectory());
  if (dos.empty() || (dos.back() != '\\' && dos.back() != '/')) {
    dos.push_back(dos.find(':') == 1 ? '\\' : '/');
  }
  return dos;
}

std::string HostPathAsWritten(std::string_view dos_name) {
  std::string host;
  if (Resolve(dos_name, host, /*upper_missing=*/false) != kDosOk) return std::string(dos_name);
  return Absolute(host);
}

std::string HostPathForMessage(std::string_view dos_name) {
  std::string host;
  if (ResolveDosPath(dos_name, host) != kDosOk) return std::string(dos_name);
  if (!host.empty() && host[0] == '/') return host;
  char cwd[4096];
  CountHostCall(HostCall::kDirectory);
  if (getcwd(cwd, sizeof cwd) == nullptr) return host;
  std::string dir = cwd;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return host.empty() ? dir : dir + host;
}

}  // namespace owlgate::platform
