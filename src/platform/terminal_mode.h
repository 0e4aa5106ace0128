// The caller's terminal as the node launcher finds it on its standard
// handles, and what the launcher does with it before the door starts.
#ifndef OWLGATE_PLATFORM_TERMINAL_MODE_H_
#define OWLGATE_PLATFORM_TERMINAL_MODE_H_

namespace owlgate::platform {

// A terminal put in raw mode (a transparent 8-bit line: no echo, no line
// editing, no signal keys, no flow control, no CR/LF translation) and given
// back its settings afterwards.
class RawTerminalMode {
 public:
  RawTerminalMode() = default;
  ~RawTerminalMode();  // Restore
  RawTerminalMode(const RawTerminalMode&) = delete;
  RawTerminalMode& operator=(const RawTerminalMode&) = delete;

  // False when `fd` is no terminal (a pipe or socket is transparent as it
  // is) or its settings cannot be changed.
  bool Enter(int fd);
  // Puts back the settings Enter found; nothing when it changed none. A
  // terminal that has hung up takes no settings; that is not an error.
  void Restore();
  bool active() const { return fd_ >= 0; }

 private:
  struct Saved;
  int fd_ = -1;
  Saved* saved_ = nullptr;
};

bool IsTerminal(int fd);
// Both descriptors name the same open file or device (a terminal on 0, 1
// and 2; one socket on all three).
bool SameFile(int a, int b);
// Opens a host path for appending, created with mode 0640 when missing,
// close-on-exec: the descriptor, or -1 with ErrnoOfLastCall() set.
int OpenForAppend(const char* host_path);
int ErrnoOfLastCall();

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_TERMINAL_MODE_H_
