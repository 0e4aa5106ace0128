// A full-screen program (an offline reader such as MultiMail) run on a
// terminal of its own: a tmux server on a private socket in a temporary
// directory, one session of a fixed size, keys sent as a user types them and
// the screen's text read back. The server is killed at destruction.
#ifndef OWLGATE_TESTS_SUPPORT_TMUX_SCREEN_H_
#define OWLGATE_TESTS_SUPPORT_TMUX_SCREEN_H_

#include <string>
#include <vector>

#include "support/test_util.h"

namespace owlgate::testing {

class TmuxScreen {
 public:
  // Starts `shell_command` (run by /bin/sh) on a `columns` x `rows` screen.
  // started() tells whether the session came up.
  TmuxScreen(const std::string& shell_command, int columns = 100, int rows = 30);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  bool started() const { return started_; }
  // tmux key names ("Enter", "Up", "q"), each sent as one key.
  void Keys(const std::vector<std::string>& keys);
  // The screen's text, rows joined with "\n".
  std::string Screen();
  // Polls the screen until it holds `text`; returns the screen (which then
  // holds it), or the last screen seen after `timeout_ms`.
  std::string WaitFor(const std::string& text, int timeout_ms = 10000);
  // Every screen read so far, for checks over the whole run.
  const std::string& seen() const { return seen_; }

 private:
  ChildOutcome Tmux(std::vector<std::string> args);

  TempDir dir_;
  std::string socket_;
  bool started_ = false;
  std::string seen_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_TMUX_SCREEN_H_
