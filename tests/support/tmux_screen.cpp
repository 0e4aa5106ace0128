#include "support/tmux_screen.h"

#include <chrono>
#include <thread>

namespace owlgate::testing {

TmuxScreen::TmuxScreen(const std::string& shell_command, int columns, int rows)
    : socket_(dir_.File("tmux.sock")) {
  const ChildOutcome o = Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y",
                               std::to_string(rows), shell_command});
  started_ = o.exited && o.exit_code == 0;
}

TmuxScreen::~TmuxScreen() { Tmux({"kill-server"}); }

ChildOutcome TmuxScreen::Tmux(std::vector<std::string> args) {
  ChildOptions c;
  // No user or system configuration: the same terminal on every machine.
  c.argv = {"/usr/bin/tmux", "-f", "/dev/null", "-S", socket_};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.env_remove = {"TMUX"};
  c.time_limit_seconds = 10;
  return RunChild(c);
}

void TmuxScreen::Keys(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) Tmux({"send-keys", "-t", "t", k});
}

std::string TmuxScreen::Screen() {
  const ChildOutcome o = Tmux({"capture-pane", "-p", "-t", "t"});
  seen_ += o.out;
  return o.out;
}

std::string TmuxScreen::WaitFor(const std::string& text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string screen;
  for (;;) {
    screen = Screen();
    if (screen.find(text) != std::string::npos || std::chrono::steady_clock::now() > end)
      return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace owlgate::testing
