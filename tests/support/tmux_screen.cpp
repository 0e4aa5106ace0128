/*
 * Drives one tmux server through its command-line client: each operation is a separate tmux run on
 * the same private socket, with a ten-second limit. WaitFor repeats Screen, and each capture is
 * also appended to seen_.
 */
#include "support/tmux_screen.h"

#include <chrono>
#include <thread>

namespace owlgate::testing {

// dir_ is declared before socket_, so its path exists here, and it is removed only after the
// destructor has run kill-server.
TmuxScreen::TmuxScreen(const std::string& shell_command, int columns, int rows)
    : socket_(dir_.File("tmux.sock")) {
  const ChildOutcome o = Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y",
                               std::to_string(rows), shell_command});
  started_ = o.Exited && o.ExitCode == 0;
}

TmuxScreen::~TmuxScreen() { Tmux({"kill-server"}); }

ChildOutcome TmuxScreen::Tmux(std::vector<std::string> args) {
  ChildOptions c;
  // No user or system configuration: the same terminal on every machine.
  c.Argv = {"/usr/bin/tmux", "-f", "/dev/null", "-S", socket_};
  c.Argv.insert(c.Argv.end(), args.begin(), args.end());
  c.EnvRemove = {"TMUX"};
  c.TimeLimitSeconds = 10;
  return RunChild(c);
}

void TmuxScreen::Keys(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) Tmux({"send-keys", "-t", "t", k});
}

std::string TmuxScreen::Screen() {
  const ChildOutcome o = Tmux({"capture-pane", "-p", "-t", "t"});
  seen_ += o.Out;
  return o.Out;
}

std::string TmuxScreen::WaitFor(const std::string& text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string screen;
  for (;;) {
    screen = Screen();
    // The screen is read before the clock, so even a timeout of 0 gets one capture.
    if (screen.find(text) != std::string::npos || std::chrono::steady_clock::now() > end)
      return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace owlgate::testing
