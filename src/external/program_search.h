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

#include <string>

namespace owlgate {

// FindProgram results.
inline constexpr int kProgramNotFound = 0;
inline constexpr int kProgramFile = 1;       // .COM, .EXE, a host executable, any other extension
inline constexpr int kProgramBatch = 2;      // .BAT: runs through the command processor
inline constexpr int kProgramProcessor = 3;  // no name: the command processor itself
inline constexpr int kProgramNoProcessor = -7;  // no name and no command processor known
// -1..-6: CheckPath errors; -3 also for a wildcard or no file name.

// Tries `name` (a DOS path without extension) as a host executable, then
// name.COM, name.EXE, name.BAT; the first that exists replaces `name`.
// 1 for the first three, 2 for .BAT, 0 for none.
int TryExtensions(std::string& name);

// Resolves `name`; on success (1, 2) it is replaced by the DOS full path of
// the file found. A name with a drive or directory part is never searched
// on the PATH. PATH is split at ";" when it holds one, else at ":"; empty
// entries are skipped.
int FindProgram(std::string& name);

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
