// Running filled command lines as outside programs.
//
// How a run is judged by its callers:
//   compress/extract: by the files found afterwards, not by the result;
//   send:    RunResult != 0 -> ReportRunError(result), then carry on as after
//            a good transfer; else ExitCodeOfLastRun() != 0 -> failed;
//   receive: RunResult != 0 -> ReportRunError(result), failed; else
//            ExitCodeOfLastRun() != 0 -> failed.
#ifndef OWLGATE_EXTERNAL_RUN_EXTERNAL_H_
#define OWLGATE_EXTERNAL_RUN_EXTERNAL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "external/filled_command.h"

namespace owlgate {

// 0: the program ran and (where the mode lets the door see it) ended with
// exit code 0. Otherwise a DOS start error (through the command processor)
// or the direct executor's result value (SWAP mode: the program's
// termination type * 256 + exit code, or 0101h..06xxh).
using RunResult = uint16_t;

// Who the program talks to.
//   kArchiver: standard input /dev/null, standard output and error the
//              door's standard error, filtered (nothing reaches the caller).
//   kTransfer: while a remote caller is connected (RemoteActive and the
//              caller's line open), the caller's line as standard input and
//              output and the door's standard error as error; otherwise as
//              an archiver.
enum class ProgramKind { kArchiver, kTransfer };

// Where a program runs and what it may write. `Directory` is a DOS name
// (empty: the door's current directory); the program search and any
// redirection of SwapMode still start from the door's own directory.
// `MaxFileBytes` bounds every file the program writes (0: no bound).
struct RunPlace {
  std::string Directory;
  int64_t MaxFileBytes = 0;
};

// Runs a filled command line: in SwapMode through the direct executor
// (leading blanks skipped, SplitCommand, program search, redirection in the
// arguments; a command of blanks alone is 0200h, never a bare interactive
// command processor), otherwise through the command processor with the
// whole command. The caller's line is flushed first. The names the door
// supplied reach the program as host names, each one argument, in both
// modes; a name that resolves to nothing on this host (a drive with no
// mapping) runs nothing and gives its DOS error code (through the command
// processor) or 03xxh (SwapMode). A plain text command is all sysop text.
// What the program prints for the operator reaches standard error without
// terminal control bytes. A `place.Directory` that cannot be entered is a
// start error 3 (path not found): nothing runs.
RunResult RunExternal(const FilledCommand& command, ProgramKind kind, const RunPlace& place = {});
RunResult RunExternal(std::string_view command, ProgramKind kind, const RunPlace& place = {});

// Runs COMSPEC (read now; /bin/sh when unset, its "/C" given to a POSIX
// shell as -c) with the command tail. Returns the DOS error code of the
// start (0: started and ended; 2: the processor could not be found).
int RunThroughComspec(std::string_view command_tail, ProgramKind kind, const RunPlace& place = {});

// The exit code of the last program run for the door (the command
// processor's, or the program's in SwapMode). Like DOS it can be read once:
// the next read gives 0 until another program runs.
uint16_t ExitCodeOfLastRun();

// "Dos error #" + code (signed 16-bit decimal) on the local screen only
// (standard error; never sent to the caller).
void ReportRunError(int code);

namespace internal {
// The exit code that ExitCodeOfLastRun reports next.
void NoteExitCode(uint16_t code);
}  // namespace internal

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_RUN_EXTERNAL_H_
