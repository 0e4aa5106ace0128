// Running outside programs (archivers, transfer protocols).
//
// A child inherits only standard input, output and error; everything else
// the door holds is close-on-exec. A child's exit status is its exit code; a
// child ended by a signal counts as termination type 1 (ended by Ctrl-C).
#ifndef OWLGATE_PLATFORM_PROCESS_H_
#define OWLGATE_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

namespace owlgate::platform {

struct ChildStdio {
  // Descriptors for the child's 0, 1, 2; -1 means "inherit the door's own".
  int in = -1;
  int out = -1;
  int err = -1;
};

struct ChildResult {
  bool started = false;  // false: the program could not be run at all
  int start_error = 0;   // DOS error code when not started (2 file not found, ...)
  int exit_code = 0;     // 0..255
  int termination = 0;   // 0 normal, 1 ended by a signal (Ctrl-C)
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

// Environment access (GetEnvValue of the door).
bool GetEnv(const std::string& name, std::string& value);
// Sets a variable of the door's own environment (children inherit it).
bool SetEnv(const std::string& name, const std::string& value);
std::vector<std::string> EnvironmentCopy();

// Opens /dev/null for reading (archivers' standard input).
int OpenNullInput();
// Opens /dev/null for writing.
int OpenNullOutput();

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_PROCESS_H_
