// Program search over the PATH, the command processor and the swap
// directory.
#include "external/program_search.h"

#include <string>
#include <vector>

#include "common/door_context.h"
#include "common/text.h"
#include "platform/file_ops.h"
#include "platform/host_files.h"
#include "platform/path_check.h"
#include "platform/process.h"

namespace owlgate {
namespace {

// One record in the current DoorContext, shared by the functions below: FindCommandProcessor fills
// it, FindProgram consults it for an empty name, and ForgetCommandProcessor resets it. An empty
// Path means no processor is known.
CommandProcessor& Processor() { return DoorContext::Current().Get<CommandProcessor>(); }

// A host file without extension that the host would run as a program.
bool IsHostProgram(const std::string& dos_name) {
  std::string host = HostPathOf(dos_name);
  platform::HostFileInfo info;
  // A directory is refused here even if its execute bit is set. The file's first line is examined
  // only when the file is not marked executable.
  if (!platform::StatHostPath(host, info) || !info.IsRegular) return false;
  return info.Executable || platform::StartsWithInterpreterLine(host);
}

// With an extension given the kind depends on it alone; without one the
// default extensions are tried.
ProgramType ResolveIn(const PathParts& parts, int16_t flags, std::string& found) {
  if (flags & kPathExtension) {
    // A missing file with an extension ends the lookup: FOO.X is never retried as FOO.X.COM.
    if ((flags & kPathExists) == 0) return ProgramType::kNotFound;
    found = parts.FullPath;
    return UpperStr(parts.Extension) == ".BAT" ? ProgramType::kBatch : ProgramType::kFile;
  }
  // `found` is overwritten even when nothing matches, so callers use it only after checking the
  // returned type.
  found = parts.FullPath;
  return TryExtensions(found);
}

std::vector<std::string> PathEntries() {
  std::string path;
  platform::GetEnv("PATH", path);
  // One ";" anywhere makes ":" an ordinary character, so C:\BIN;D:\UTIL keeps its drive letters,
  // while /usr/bin:/bin splits at the colon.
  char separator = path.find(';') != std::string::npos ? ';' : ':';
  std::vector<std::string> entries;
  size_t start = 0;
  // With "<=", an empty PATH or one ending in a separator gets a last pass that yields an empty
  // entry, dropped below; end + 1 then passes the size and ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(separator, start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    if (!entry.empty()) {
      // FindProgram appends the file name directly, so each entry must end in a separator:
      // /usr/bin becomes /usr/bin\.
      if (entry.back() != '\\' && entry.back() != '/') entry += '\\';
      entries.push_back(entry);
    }
    start = end + 1;
  }
  return entries;
}

}  // namespace

ProgramType TryExtensions(std::string& name) {
  if (IsHostProgram(name)) return ProgramType::kFile;
  static const char* const kExtensions[] = {".COM", ".EXE", ".BAT"};
  for (int i = 0; i < 3; ++i) {
    std::string candidate = name + kExtensions[i];
    if (NonDirectoryExists(candidate)) {
      name = candidate;
      return i < 2 ? ProgramType::kFile : ProgramType::kBatch;
    }
  }
  return ProgramType::kNotFound;
}

FoundProgram FindProgram(std::string& name) {
  if (name.empty()) {
    // A name of blanks alone does not come this way; only a truly empty one asks for the
    // processor, which FindCommandProcessor must have set beforehand.
    if (Processor().Path.empty()) return {ProgramType::kNotFound, kNoCommandProcessor};
    return {ProgramType::kProcessor, 0};
  }
  std::string_view text(name);
  size_t start = text.find_first_not_of(" \t");
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  // SZ is bare; C:SZ, .\SZ and anything starting with ".." are not. Leading blanks are ignored for
  // this test.
  bool bare = !(text.size() >= 2 && text[1] == ':') &&
              text.find_first_of("\\/") == std::string_view::npos && text != "." &&
              text.rfind("..", 0) != 0;
  PathParts parts;
  int16_t flags;
  std::string found;
  if (bare) {
    // Not looked at in the current directory at all: a directory there of
    // the program's name must not hide the program either.
    flags = SplitFileName(text, parts.Name, parts.Extension);
  } else {
    const PathCheck check = CheckPath(name, parts);
    if (check.Error != 0) return {ProgramType::kNotFound, check.Error};
    flags = check.Flags;
  }
  if ((flags & kPathWildcard) || (flags & kPathFileName) == 0) {
    return {ProgramType::kNotFound, kPathBadReference};
  }
  if (!bare) {
    const ProgramType type = ResolveIn(parts, flags, found);
    // The caller's name changes only on a hit. A miss still carries PathError 0, because the
    // search itself was possible.
    if (type != ProgramType::kNotFound) name = found;
    return {type, 0};
  }
  // A bare name: the PATH only (see the header for why not the current
  // directory).
  for (const std::string& entry : PathEntries()) {
    PathParts in_entry;
    const PathCheck check = CheckPath(entry + parts.Name + parts.Extension, in_entry);
    // An entry that CheckPath rejects is passed over, so one bad PATH entry does not hide programs
    // in later ones.
    if (check.Error != 0) continue;
    const ProgramType type = ResolveIn(in_entry, check.Flags, found);
    if (type != ProgramType::kNotFound) {
      name = found;
      return {type, 0};
    }
  }
  return {};
}

void FindCommandProcessor() {
  CommandProcessor& processor = Processor();
  // Only a success is remembered: after a failed search Path is still empty, and the next call
  // reads COMSPEC again.
  if (!processor.Path.empty()) return;
  processor = CommandProcessor{};
  std::string path;
  platform::GetEnv("COMSPEC", path);
  std::string parameters;
  FoundProgram found;
  if (!path.empty()) {
    size_t start = path.find_first_not_of(" \t");
    path.erase(0, start == std::string::npos ? path.size() : start);
    // C:\COMMAND.COM /E:512 is cut at the blank, giving the path C:\COMMAND.COM and the parameters
    // "/E:512 ". A delimiter other than a blank or TAB stays at the front of the parameters.
    size_t cut = path.find_first_of(";,=+\"[]|<> \t");
    if (cut != std::string::npos) {
      parameters = path.substr(cut, 128);
      path.resize(cut);
      size_t first = parameters.find_first_not_of(" \t");
      parameters.erase(0, first == std::string::npos ? parameters.size() : first);
      if (!parameters.empty()) parameters += ' ';
    }
    found = FindProgram(path);
    if (found.PathError != 0) return;  // a checker error: no fallback, as on DOS
  }
  if (path.empty() || !found.Found()) {
    // The host's own command processor stands in for COMMAND.COM.
    path = "/bin/sh";
    // Parameters taken from COMSPEC were meant for the program that was not found, so they must
    // not reach /bin/sh.
    parameters.clear();
    if (!FindProgram(path).Found()) return;
  }
  processor.Path = path;
  processor.HostPath = HostPathOf(path);
  processor.Parameters = parameters;
  // Keeps the record whole: a nonempty Path always comes with a nonempty HostPath.
  if (processor.HostPath.empty()) processor = CommandProcessor{};
}

const CommandProcessor& KnownCommandProcessor() { return Processor(); }

// Emptying Path is what lets FindCommandProcessor past its early return. A reference obtained from
// KnownCommandProcessor sees the reset too.
void ForgetCommandProcessor() { Processor() = CommandProcessor{}; }

bool FindSwapDirectory(std::string& directory) {
  std::string candidates[] = {"", "", ".\\", "\\"};
  platform::GetEnv("TMP", candidates[0]);
  platform::GetEnv("TEMP", candidates[1]);
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    PathParts parts;
    const PathCheck check = CheckPath(candidate, parts);
    if (check.Error == 0 && (check.Flags & kPathAttrDirectory) &&
        (check.Flags & kPathAttrReadOnly) == 0) {
      directory = parts.FullPath;
      if (directory.empty() || directory.back() != '\\') directory += '\\';
      return true;
    }
  }
  return false;
}

}  // namespace owlgate
