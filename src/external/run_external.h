// Running filled command lines as outside programs.
//
// How a run is judged by its callers:
//   compress/extract: by the files found afterwards, not by the result;
//   send:    Code() != 0 -> ReportRunError(Code()), then carry on as after
//            a good transfer; else ExitCode != 0 -> failed;
//   receive: Code() != 0 -> ReportRunError(Code()), failed; else
//            ExitCode != 0 -> failed.
#ifndef OWLGATE_EXTERNAL_RUN_EXTERNAL_H_
#define OWLGATE_EXTERNAL_RUN_EXTERNAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "external/direct_exec.h"
#include "external/filled_command.h"

namespace owlgate {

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
  RunPlace() = default;
  RunPlace(std::string directory, int64_t max_file_bytes)
      : Directory(std::move(directory)), MaxFileBytes(max_file_bytes) {}

  std::string Directory;
  int64_t MaxFileBytes = 0;
  // A transfer: the bytes it is to move (send: the packet's size; receive:
  // the most a reply packet may be). With the caller's connect rate this
  // gives its time bound (TransferSeconds).
  int64_t TransferBytes = 0;
  // A receive: at most this many bytes from the caller's line reach the
  // program (0: no bound); a program that writes no more than it receives
  // (rz, rb) can therefore never write more.
  int64_t LineBudget = 0;
  // A DOS directory whose growth is the program's progress (a receive's
  // directory) and whose whole content may not pass MaxTotalBytes.
  std::string WatchDirectory;
  int64_t MaxTotalBytes = 0;
  // An extract: the DOS directory the kernel holds to MaxTotalBytes while
  // the program runs (platform::ChildStdio::QuotaDirectory), and the name
  // of its subdirectory that stays as it is (the received packet's).
  std::string QuotaDirectory;
  std::string QuotaKeep;
};

// Why the door stopped a program.
enum class RunStop {
  kNone,
  kTimeBound,    // past its time bound
  kNoProgress,   // a transfer that moved nothing for the idle bound
  kTooLarge,     // it wrote more than MaxTotalBytes (or the line offered more than LineBudget)
  kCarrierLost,  // the caller hung up
  kTimeUp,       // the caller's time ran out
};

// What a run saw beyond its start and exit code.
struct RunOutcome {
  bool Started = false;  // the program (or the command processor) ran
  RunStop Stop = RunStop::kNone;
  int ExitCode = 0;      // its own exit code (0 when ended by a signal)
  int Signal = 0;        // the signal that ended it; 0: it exited
  std::string LastLine;  // its last line for the operator (filtered)
  int64_t FromLine = 0;  // bytes of the caller's line relayed to it
  // It wrote more than MaxTotalBytes: stopped, or held by the kernel.
  bool TooLarge = false;
  // DOS error of bringing an extract's files into the work area (101 disk
  // full, 5 ...); 0: none.
  platform::DosStatus WriteError;
  // The operator's line when it could not start, was stopped, died by a
  // signal or ended with a non-zero exit code; empty when it went well.
  // RunExternal has written it to standard error (kept for the end of the
  // session when it could not start or was stopped), except an archiver's
  // non-zero exit code, which its caller reports when the files it should
  // have left are missing; callers log it.
  std::string Problem;
};
// Problem as a log line of its own: without the "owlgate: " of the
// operator's line, upper-case first letter, a full stop at the end.
std::string ProblemLogText(const RunOutcome& outcome);

// The wall-clock bound of an archiver run: OWLGATE_ARCHIVER_SECONDS (1 to
// 86400) or kDefaultArchiverSeconds; a malformed value gets one operator
// line and the default.
inline constexpr uint32_t kDefaultArchiverSeconds = 300;
uint32_t ArchiverSecondsFromEnvironment();
// The wall-clock bound of a transfer of `bytes`: twice the time the bytes
// take at the caller's connect rate (2400 bps when the rate is unknown),
// and never less than kTransferFloorSeconds.
inline constexpr uint32_t kTransferFloorSeconds = 120;
uint32_t TransferSeconds(int64_t bytes);

// What RunExternal (or RunThroughComspec) saw of one run.
struct RunResult {
  // Through the command processor: the DOS error code of the start (2 the
  // processor was not found, 3 a place that does not resolve ...); 0: it
  // ran (whatever its exit code).
  platform::DosStatus StartError;
  // SwapMode: the direct executor's answer.
  SwapResult Direct;
  // The exit code of the program (SwapMode) or of the command processor
  // (128 + the signal when that was ended by one); 0 when nothing ran.
  uint16_t ExitCode = 0;
  RunOutcome Outcome;

  // 0: the program ran and (where the mode lets the door see it) ended
  // with exit code 0. Otherwise the number the operator is shown ("Dos
  // error #N"): the start error, or the direct executor's value (the
  // program's termination type * 256 + exit code, or 0200h..06xxh).
  uint16_t Code() const {
    return !StartError.ok() ? static_cast<uint16_t>(StartError.code()) : Direct.Value();
  }
};

// Runs a filled command line: in SwapMode through the direct executor
// (leading blanks skipped, SplitCommand, program search, redirection in the
// arguments; a command of blanks alone is 0200h, never a bare interactive
// command processor), otherwise through the command processor with the
// whole command. The caller's line is flushed first. The program runs in
// a session of its own, bounded: an archiver by ArchiverSeconds, a
// transfer by TransferSeconds and, with a remote caller, by the idle bound
// (no progress: for a receive the watched directory does not grow, for a
// send fewer than kProgressBytes reach the caller) and the caller's time
// left; a hang-up stops either. A remote transfer gets the caller's line
// relayed by the door (LineBudget). The result's Outcome tells why a run
// was stopped. The names the door
// supplied reach the program as host names, each one argument, in both
// modes; a name that resolves to nothing on this host (a drive with no
// mapping) runs nothing and gives its DOS error code (through the command
// processor) or 03xxh (SwapMode). A plain text command is all sysop text.
// What the program prints for the operator reaches standard error without
// terminal control bytes. A `place.Directory` that cannot be entered is a
// start error 3 (path not found): nothing runs.
[[nodiscard]] RunResult RunExternal(const FilledCommand& command, ProgramKind kind,
                                    const RunPlace& place = {});
[[nodiscard]] RunResult RunExternal(std::string_view command, ProgramKind kind,
                                    const RunPlace& place = {});

// Runs COMSPEC (read now; /bin/sh when unset, its "/C" given to a POSIX
// shell as -c) with the command tail. StartError is the DOS error code of
// the start (0: started and ended; 2: the processor could not be found).
RunResult RunThroughComspec(std::string_view command_tail, ProgramKind kind,
                            const RunPlace& place = {});

// "Dos error #" + code (signed 16-bit decimal) on the local screen only
// (standard error; never sent to the caller).
void ReportRunError(int code);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_RUN_EXTERNAL_H_
