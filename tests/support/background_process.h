// A child process that runs while the test goes on: the test talks to it
// on a socket pair that is the child's standard input and output (a
// caller's line), signals it by its PID, and waits for it with a time
// limit. A child still running at destruction is killed (SIGKILL, by PID)
// and reaped.
#ifndef OWLGATE_TESTS_SUPPORT_BACKGROUND_PROCESS_H_
#define OWLGATE_TESTS_SUPPORT_BACKGROUND_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace owlgate::testing {

struct BackgroundOptions {
  std::vector<std::string> Argv;       // Argv[0] is a path (not searched)
  std::vector<std::string> EnvAdd;     // "NAME=value" added to the test's environment
  std::vector<std::string> EnvRemove;  // names taken out of it
  bool ClearEnv = false;               // start from an empty environment instead
  std::string Cwd;                     // empty: the test's own
  // Standard error goes to this file (appended); empty: /dev/null.
  std::string StderrFile;
};

class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool Start(const BackgroundOptions& options);
  // The test's end of the child's standard input and output.
  int line() const { return line_; }
  pid_t pid() const { return pid_; }
  // Waits up to `seconds` for the child to end; true when it has ended.
  bool Wait(double seconds);
  bool ended() const { return reaped_; }
  bool exited() const { return exited_; }
  int exit_code() const { return exit_code_; }
  int signal() const { return signal_; }
  // Sends `sig` to the child (by PID) while it has not been reaped.
  void Kill(int sig);
  // Closes the test's end of the line (the caller hangs up).
  void CloseLine();

 private:
  pid_t pid_ = -1;
  int line_ = -1;
  bool reaped_ = false;
  bool exited_ = false;
  int exit_code_ = -1;
  int signal_ = 0;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_BACKGROUND_PROCESS_H_
