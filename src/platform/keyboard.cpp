#include "platform/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "common/door_context.h"
#include "platform/exit.h"
#include "platform/key_sequence.h"

namespace owlgate::platform {

namespace {

constexpr uint8_t kEsc = 0x1B;
// How long the rest of an escape sequence may take to arrive after its ESC
// before the ESC counts as a key of its own.
constexpr int kEscapeWaitMs = 30;

// The terminal settings to put back when the process ends some other way
// than through Terminate: std::exit, or a crash. Written before raw mode is
// set, read by the handlers below (tcsetattr is async-signal-safe).
termios g_cooked{};
volatile std::sig_atomic_t g_cooked_valid = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[std::size(kFatalSignals)];

void RestoreCooked() {
  if (g_cooked_valid) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_cooked);
    g_cooked_valid = 0;
  }
}

extern "C" void OnFatalSignal(int sig) {
  RestoreCooked();
  // Hand the signal on to whoever had it before (the default action, or a
  // sanitizer's report): a fault re-executes and meets the old handler, an
  // abort is raised again.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  if (sig == SIGABRT) raise(sig);
}

void GuardCookedSettings(const termios& cooked) {
  static bool installed = false;
  g_cooked = cooked;
  g_cooked_valid = 1;
  if (installed) return;
  installed = true;
  std::atexit(RestoreCooked);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(kFatalSignals[i], &sa, &g_previous[i]);
  }
}

}  // namespace

namespace {

// Standard input as the local keyboard.
class StdinKeyboard : public LocalKeyboard {
 public:
  StdinKeyboard() {
    is_tty_ = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (is_tty_) {
      termios raw = saved_;
      // Raw input: every key as it is pressed, no echo, no signals (Ctrl-C
      // is a key to the door, as on DOS), Enter as CR. Output processing
      // stays on so operator lines on standard error still start at column 1.
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
      raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | BRKINT | ISTRIP);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      GuardCookedSettings(saved_);
      raw_set_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
      if (raw_set_) hook_ = AddExitHook([this] { Restore(); });
    }
  }
  ~StdinKeyboard() override {
    Restore();
    if (hook_ >= 0) RemoveExitHook(hook_);
  }

  bool KeyReady() override {
    if (!keys_.empty()) return true;
    Fill(0);
    return !keys_.empty();
  }
  uint8_t ReadKey() override {
    if (!KeyReady()) return 0;
    uint8_t k = static_cast<uint8_t>(keys_.front());
    keys_.erase(0, 1);
    return k;
  }
  bool AtEnd() override {
    if (keys_.empty() && !ended_) Fill(0);
    return ended_ && keys_.empty();
  }
  int PollFd() const override { return ended_ ? -1 : STDIN_FILENO; }

 private:
  void Restore() {
    if (raw_set_) {
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
      raw_set_ = false;
      g_cooked_valid = 0;
    }
  }

  // Reads what is there (waiting at most `timeout_ms`); false when nothing
  // came.
  bool ReadSome(int timeout_ms) {
    if (ended_) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0) return false;
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
      ended_ = true;  // end of the file or pipe, or a terminal that hung up
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    return true;
  }

  void Fill(int timeout_ms) {
    if (!ReadSome(timeout_ms)) return;
    if (!is_tty_) {
      keys_ += pending_;  // scripted input: every byte is a key as it is
      pending_.clear();
      return;
    }
    while (!pending_.empty()) {
      if (static_cast<uint8_t>(pending_[0]) != kEsc) {
        keys_.push_back(pending_[0]);
        pending_.erase(0, 1);
        continue;
      }
      SequenceMatch m = MatchKeySequence(pending_);
      if (m.Incomplete && ReadSome(kEscapeWaitMs)) continue;
      if (m.Length > 0) {
        keys_.push_back('\0');
        keys_.push_back(static_cast<char>(m.Scan));
        pending_.erase(0, m.Length);
      } else {
        keys_.push_back(static_cast<char>(kEsc));  // a lone or unknown ESC
        pending_.erase(0, 1);
      }
    }
  }

  bool is_tty_ = false;
  bool raw_set_ = false;
  bool ended_ = false;
  termios saved_{};
  int hook_ = -1;
  std::string pending_;  // bytes read, not yet turned into keys
  std::string keys_;     // keys ready to hand out
};

// No keyboard: standard input belongs to the caller's line, or nothing
// was set up yet.
class NoKeyboard : public LocalKeyboard {
 public:
  explicit NoKeyboard(bool at_end) : at_end_(at_end) {}
  bool KeyReady() override { return false; }
  uint8_t ReadKey() override { return 0; }
  bool AtEnd() override { return at_end_; }
  int PollFd() const override { return -1; }

 private:
  bool at_end_;
};

struct KeyboardSlot {
  std::unique_ptr<LocalKeyboard> Owned;
  LocalKeyboard* Current = nullptr;
};

KeyboardSlot& Slot() { return DoorContext::Current().Get<KeyboardSlot>(); }

}  // namespace

void InitKeyboard(bool no_keyboard) {
  KeyboardSlot& s = Slot();
  s.Current = nullptr;
  s.Owned.reset();  // restores a terminal put in raw mode before
  if (no_keyboard) {
    s.Owned = std::make_unique<NoKeyboard>(true);
  } else {
    s.Owned = std::make_unique<StdinKeyboard>();
  }
  s.Current = s.Owned.get();
}

LocalKeyboard& GetKeyboard() {
  KeyboardSlot& s = Slot();
  if (s.Current == nullptr) {
    static NoKeyboard idle(false);
    return idle;
  }
  return *s.Current;
}

void SetKeyboard(LocalKeyboard* keyboard) { Slot().Current = keyboard; }

bool ScriptedKeyboard::KeyReady() { return !keys_.empty(); }

uint8_t ScriptedKeyboard::ReadKey() {
  if (keys_.empty()) return 0;
  uint8_t k = static_cast<uint8_t>(keys_.front());
  keys_.erase(0, 1);
  return k;
}

}  // namespace owlgate::platform
