// Running outside programs (archivers, transfer protocols).
//
// A child inherits only standard input, output and error; everything else
// the door holds is close-on-exec. A child's exit status is its exit code; a
// child ended by a signal counts as termination type 1 (ended by Ctrl-C).
#ifndef OWLGATE_PLATFORM_PROCESS_H_
#define OWLGATE_PLATFORM_PROCESS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace owlgate::platform {

// What the door sees of a program while it runs (the watch's argument).
struct ChildProgress {
  double Seconds = 0;       // since it started
  int64_t FromLine = 0;     // bytes relayed from the caller's line to it
  int64_t ToLine = 0;       // bytes relayed from it to the caller's line
  bool LineHungUp = false;  // the relayed line hung up (or a write to it failed)
};

// Why the door stopped a program before it ended by itself.
enum class ChildStop {
  kNone,
  kTimeBound,   // it ran past ChildStdio::TimeLimitSeconds
  kLineBudget,  // the caller's line offered more than FromLineBudget bytes
  kWatch,       // the watch asked for it (hang-up, no progress, time up ...)
};

// A child descriptor set to this goes to the door's standard error (the
// operator's screen) through a pipe the door reads while the child runs,
// with the terminal control bytes taken out (FilterOperatorText).
inline constexpr int kFilteredOperatorScreen = -2;

struct ChildStdio {
  // Descriptors for the child's 0, 1, 2; -1 means "inherit the door's own";
  // kFilteredOperatorScreen for 1 and 2 (see above).
  int In = -1;
  int Out = -1;
  int Err = -1;
  // Host directory the child starts in; empty: the door's current one.
  // A relative program path is taken from the door's current directory.
  std::string Directory;
  // The largest file the child may write, in bytes (RLIMIT_FSIZE: a write
  // past it fails and the child gets SIGXFSZ); 0: no bound.
  long long FileSizeLimit = 0;

  // Bounds while it runs. A program always starts in a session and process
  // group of its own (no controlling terminal: nothing it opens as /dev/tty
  // reaches the operator); a stop ends that whole group, SIGTERM first and
  // SIGKILL a second later, and whatever of the group is left when the
  // program itself ends is killed too.
  //
  // Wall-clock bound in seconds; 0: none.
  double TimeLimitSeconds = 0;
  // The caller's line, relayed: when RelayLineIn >= 0 the program's standard
  // input and output are one end of a socket pair (In and Out are not used)
  // and the door copies between that and the line (read on RelayLineIn,
  // written on RelayLineOut) while it runs. The door then sees a hang-up,
  // counts the bytes each way, and stops the program (kLineBudget) before
  // more than FromLineBudget bytes from the line reach it (0: no bound).
  int RelayLineIn = -1;
  int RelayLineOut = -1;
  int64_t FromLineBudget = 0;
  // A host directory that may hold at most QuotaBytes while the program
  // runs, whatever it writes there: a tmpfs of that size is mounted over it
  // in a mount namespace of the program's own, and when the program ends
  // the regular files at its top level are copied into the real directory
  // (through a descriptor opened before the mount). QuotaKeep names a
  // subdirectory that stays the real one, read-only (the received packet
  // lies there). Where the host gives no mount namespace (not root and no
  // user namespaces) the program runs on the real directory and
  // ChildResult::QuotaByKernel is false: the watch must look at the space.
  std::string QuotaDirectory;
  int64_t QuotaBytes = 0;
  std::string QuotaKeep;
  // Called about every 100 ms while the program runs; true stops it
  // (kWatch).
  std::function<bool(const ChildProgress&)> Watch;
};

// What an outside program's message may show on the operator's screen: every
// byte from 20h up (CP437 art included) and line ends; other control bytes
// (ESC, BEL, BS ...) are dropped, a CR LF pair or a lone CR becomes LF.
// `pending_cr` carries a CR at the end of one chunk into the next.
std::string FilterOperatorText(std::string_view bytes, bool& pending_cr);

struct ChildResult {
  bool Started = false;  // false: the program could not be run at all
  DosStatus StartError;  // when not started: 2 file not found, ...
  int ExitCode = 0;      // 0..255
  int Termination = 0;   // 0 normal, 1 ended by a signal (Ctrl-C)
  int Signal = 0;        // the signal that ended it (Termination 1)
  ChildStop Stopped = ChildStop::kNone;
  ChildProgress Progress;  // as it was when the program ended
  // The last line the program printed to the filtered operator screen
  // (filtered, without its line end); empty when it printed none there.
  std::string LastLine;
  // QuotaDirectory: whether the kernel held the bound (the tmpfs was
  // mounted), whether the program filled it, and the errno of a copy into
  // the real directory that failed (ENOSPC ...; 0: all copied).
  bool QuotaByKernel = false;
  bool QuotaReached = false;
  int CopyOutError = 0;
};

// Runs `argv[0]` (a host path, not searched) with `argv`, the environment
// `env` ("NAME=value" entries; empty means a copy of the door's own), and
// the given standard handles; waits for it to end. The caller's line and
// the operator's console are brought up to date first; the tty mirror is
// redrawn whole afterwards. Start failures: 2 not found, 3 a path component
// is no directory, 5 no permission, 8 no memory, 11 not an executable.
ChildResult RunProgram(const std::vector<std::string>& argv, const ChildStdio& stdio,
                       const std::vector<std::string>& env = {});

// Runs `command` through the command processor: COMSPEC when set, else
// /bin/sh; the DOS switch "/C" is given to a POSIX shell as "-c".
ChildResult RunCommandProcessor(const std::string& command, const ChildStdio& stdio);

// The command processor's host path (COMSPEC's first word, resolved, or
// /bin/sh) and whether it is a POSIX shell (takes -c rather than /C).
std::string CommandProcessorPath();

// Whether CommandProcessorPath() takes "-c" (a POSIX shell) rather than a
// DOS processor's "/C" (COMMAND.COM, 4DOS, NDOS, CMD by name).
bool CommandProcessorIsPosixShell();

// Environment access: false when `name` is not set (`value` then untouched).
bool GetEnv(const std::string& name, std::string& value);
// Sets a variable of the door's own environment (children inherit it).
bool SetEnv(const std::string& name, const std::string& value);
std::vector<std::string> EnvironmentCopy();

// Opens /dev/null for reading (archivers' standard input).
int OpenNullInput();

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_PROCESS_H_
