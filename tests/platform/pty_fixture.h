// A pseudo terminal for tests of the terminal-facing parts: a child
// process runs with the terminal as its standard input and output, as the
// door does when started from the system operator's terminal.
#ifndef OWLGATE_TESTS_PLATFORM_PTY_FIXTURE_H_
#define OWLGATE_TESTS_PLATFORM_PTY_FIXTURE_H_

#include <functional>
#include <string>

namespace owlgate::testing {

class PseudoTerminal {
 public:
  PseudoTerminal();  // aborts the test binary when no pty can be had
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }
  // A descriptor on the terminal side, kept open by the test so the
  // terminal's settings can be read after the child has gone.
  int slave() const { return slave_; }

  // Forks; the child gets the terminal as stdin and stdout (stderr goes to
  // /dev/null), runs `body` and _exits with its result. Returns the pid.
  int Spawn(const std::function<int()>& body);
  // Waits for the child, collecting what it wrote to the terminal; its exit
  // code, or -1 when it did not exit.
  int Wait(int pid, double time_limit_seconds = 10);
  // Everything read from the terminal's screen side so far.
  const std::string& output() const { return output_; }
  // Reads what the screen side has now (waiting up to `timeout_ms`).
  void Drain(int timeout_ms);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string output_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_PLATFORM_PTY_FIXTURE_H_
