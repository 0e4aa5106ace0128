// Running outside programs (archivers, transfer protocols).
//
// A child inherits only standard input, output and error; everything else
// the door holds is close-on-exec. A child's exit status is its exit code; a
// child ended by a signal counts as termination type 1 (ended by Ctrl-C).
#ifndef OWLGATE_PLATFORM_PROCESS_H_
#define OWLGATE_PLATFORM_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

namespace owlgate::platform {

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
};

// What an outside program's message may show on the operator's screen: every
// byte from 20h up (CP437 art included) and line ends; other control bytes
// (ESC, BEL, BS ...) are dropped, a CR LF pair or a lone CR becomes LF.
// `pending_cr` carries a CR at the end of one chunk into the next.
std::string FilterOperatorText(std::string_view bytes, bool& pending_cr);

struct ChildResult {
  bool Started = false;  // false: the program could not be run at all
  int StartError = 0;    // DOS error code when not started (2 file not found, ...)
  int ExitCode = 0;      // 0..255
  int Termination = 0;   // 0 normal, 1 ended by a signal (Ctrl-C)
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
