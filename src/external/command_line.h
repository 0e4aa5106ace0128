// Archiver and protocol command lines: filling the configured templates and
// running them as outside programs.
//
// Templates (at most 55 characters, DoorConfig) hold two-character
// upper-case placeholders the door fills:
//   %P  the caller's COM port number (decimal, no leading zeros)
//   %B  CallerBaudRate()
//   %F  send/compress: WorkDir + packet file name; extract: PacketId +
//       ".REP"/".NEW" (no directory: the file is in the current directory)
//   %S  WorkDir + "*.*": every plain file of WorkDir, extension or not
//   %D  WorkDir (ends with a backslash)
// %F, %S and %D are DOS names the door supplies: the filled command keeps
// them apart from the sysop's text, and the program gets them as host names,
// each one argument (external/host_names.h).
// Anything else, "%f" and "%X" included, stays as it is. A filled command
// line is at most 255 characters; longer text is cut there.
//
// The order of filling is fixed (a value holding a later placeholder is
// filled by the later step): send %P %B %F; receive %P %B; compress %F %S;
// extract %F %D. The Build*Command helpers below apply exactly that order.
//
// How a run is judged by its callers:
//   compress/extract: by the files found afterwards, not by the result;
//   send:    RunResult != 0 -> ReportRunError(result), then carry on as after
//            a good transfer; else ExitCodeOfLastRun() != 0 -> failed;
//   receive: RunResult != 0 -> ReportRunError(result), failed; else
//            ExitCodeOfLastRun() != 0 -> failed.
#ifndef OWLGATE_EXTERNAL_COMMAND_LINE_H_
#define OWLGATE_EXTERNAL_COMMAND_LINE_H_

#include <cstddef>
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

inline constexpr size_t kCommandLineCap = 255;
// SWAP mode passes at most this many characters of arguments to a program.
inline constexpr size_t kSwapArgumentCap = 99;

// Who the program talks to.
//   kArchiver: standard input /dev/null, standard output and error the
//              door's standard error, filtered (nothing reaches the caller).
//   kTransfer: while a remote caller is connected (RemoteActive and the
//              caller's line open), the caller's line as standard input and
//              output and the door's standard error as error; otherwise as
//              an archiver.
enum class ProgramKind { kArchiver, kTransfer };

// Replaces every occurrence of `placeholder` (exact case) in `text` by
// `value`, left to right; the search goes on after the inserted text, so a
// value holding the placeholder itself is inserted once and the fill ends.
// The result is cut to kCommandLineCap characters.
std::string FillTemplate(std::string_view text, std::string_view placeholder,
                         std::string_view value);

// The caller's rate for %B, from the system configuration's fixed port-rate
// code (signed; above 7 decides: 8 -> 19200, 9 -> 38400) or else its
// connect-rate index (0..13 -> 110 .. 16800, see BaudRateFromCodes).
// 0 when the codes name no rate: callers show no estimate and skip the
// time check rather than divide by it.
uint32_t CallerBaudRate();
uint32_t BaudRateFromCodes(int8_t fixed_port_code, uint8_t connect_index);
// The caller's COM port number for %P as decimal digits.
std::string CallerComPortText();

// Fills a template in the fixed order of its caller. `packet_path` is
// WorkDir + packet file name; `reply_name` is PacketId + ".REP"/".NEW";
// `work_dir` is WorkDir as configured.
FilledCommand BuildSendCommand(std::string_view tmpl, std::string_view packet_path);
std::string BuildReceiveCommand(std::string_view tmpl);
FilledCommand BuildCompressCommand(std::string_view tmpl, std::string_view packet_path,
                                   std::string_view work_dir);
FilledCommand BuildExtractCommand(std::string_view tmpl, std::string_view reply_name,
                                  std::string_view work_dir);

struct SplitCommandResult {
  std::string Program;    // text before the first blank (all of it if none)
  std::string Arguments;  // text after it, cut to kSwapArgumentCap characters
};
SplitCommandResult SplitCommand(std::string_view command);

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

// Deletes every regular file of `directory` whose name matches the DOS
// wildcard `mask`. `directory` is a plain prefix: empty (the current
// directory) or ending with a backslash. Hidden files (a leading ".") and
// subdirectories are never touched; a symbolic link is removed as a link
// and its target is never followed. A directory that does not exist or
// holds no match is no error. A deletion that fails stops the door through
// the run-time stop (platform::RuntimeStop) with the DOS error code.
// A file already gone when its turn comes (another process removed it) counts
// as deleted.
void DeleteFiles(std::string_view directory, std::string_view mask);

// Empties a directory of everything in it, whatever its name, type or first
// character: hidden names, symbolic links (removed as links, never
// followed) and subdirectories with their contents. A directory that does
// not exist is created (its parent must exist). A failure stops the door
// through the run-time stop, as DeleteFiles does.
void EmptyDirectory(std::string_view directory);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_COMMAND_LINE_H_
