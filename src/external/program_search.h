// Finding the program of a command: the default extensions, the PATH, the
// command processor and the directory for a swap file.
//
// Host names keep their DOS form (8.3, drive, "\" or "/") and are matched
// without regard to case, so SZ finds /usr/bin/sz. An executable host file
// (or a "#!" script) with no extension counts as a program and is tried
// before .COM, .EXE and .BAT.
//
// Unlike DOS, a bare program name (no drive, no directory) is not looked for
// in the current directory: that is where transfer programs store what the
// caller uploads, and a caller's UNZIP.BAT must never run in place of the
// archiver. Such names are searched on the PATH only; a program in the
// current directory is named as .\NAME.
#ifndef OWLGATE_EXTERNAL_PROGRAM_SEARCH_H_
#define OWLGATE_EXTERNAL_PROGRAM_SEARCH_H_

#include <cstdint>
#include <string>

namespace owlgate {

// What kind of program a name resolved to.
enum class ProgramType {
  kNotFound,
  kFile,       // .COM, .EXE, a host executable, any other extension
  kBatch,      // .BAT: runs through the command processor
  kProcessor,  // no name: the command processor itself
};

// No name and no command processor known (FoundProgram::PathError).
inline constexpr int16_t kNoCommandProcessor = -7;

// FindProgram's answer: the program's type, or why the name could not be
// searched at all.
struct FoundProgram {
  ProgramType Type = ProgramType::kNotFound;
  // CheckPath's error (-1..-5; kPathBadReference also for a wildcard or no
  // file name) or kNoCommandProcessor; 0: the name was searched.
  int16_t PathError = 0;

  bool Found() const { return PathError == 0 && Type != ProgramType::kNotFound; }
  bool operator==(const FoundProgram&) const = default;
};

// Tries `name` (a DOS path without extension) as a host executable, then
// name.COM, name.EXE, name.BAT; the first that exists replaces `name`.
ProgramType TryExtensions(std::string& name);

// Resolves `name`; when found it is replaced by the DOS full path of the
// file found. A name with a drive or directory part is never searched on
// the PATH. PATH is split at ";" when it holds one, else at ":"; empty
// entries are skipped.
FoundProgram FindProgram(std::string& name);

struct CommandProcessor {
  std::string Path;        // DOS full path, "" when none is known
  std::string HostPath;    // the same, resolved for the host
  std::string Parameters;  // "" or ending with a blank
};

// Sets the command processor from COMSPEC (a path and parameters after the
// first of ; , = + " [ ] | < > blank TAB; "/" separates directories on this
// platform, so it does not start the parameters), else /bin/sh. Done once;
// the result stays for the run.
void FindCommandProcessor();
const CommandProcessor& KnownCommandProcessor();
// Tests: forget the processor so the next FindCommandProcessor looks again.
void ForgetCommandProcessor();

// The first of TMP, TEMP, ".\" and "\" that names a directory the door may
// write to; `directory` is its full path with a trailing backslash.
bool FindSwapDirectory(std::string& directory);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_PROGRAM_SEARCH_H_
