// The local keyboard: standard input.
//
// A terminal is put in raw mode (restored on every way out, through an exit
// hook) and its escape sequences for cursor and function keys become DOS
// extended keys: 0, then the scan code on the next read. Any other standard
// input (a pipe, a file, /dev/null) gives its bytes as keys as they come, so
// a local session can be scripted; its end is reported by AtEnd().
#ifndef OWLGATE_PLATFORM_KEYBOARD_H_
#define OWLGATE_PLATFORM_KEYBOARD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace owlgate::platform {

class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  // A key is waiting (never blocks).
  virtual bool KeyReady() = 0;
  // The next key byte; REQUIRES KeyReady().
  virtual uint8_t ReadKey() = 0;
  // Standard input has ended (no key will ever come).
  virtual bool AtEnd() = 0;
  // Descriptor to poll for readability, or -1 (no keyboard).
  virtual int PollFd() const = 0;
};

// A keyboard fed by the test: keys pushed are read back in order; AtEnd
// once ended and empty.
class ScriptedKeyboard : public LocalKeyboard {
 public:
  void Push(std::string_view keys) { keys_.append(keys); }
  void SetEnded(bool ended) { ended_ = ended; }
  bool KeyReady() override;
  uint8_t ReadKey() override;
  bool AtEnd() override { return ended_ && keys_.empty(); }
  int PollFd() const override { return -1; }

 private:
  std::string keys_;
  bool ended_ = false;
};

// The door context's keyboard. Before InitKeyboard it is an idle keyboard that
// never has a key and never ends. InitKeyboard(false) opens standard input
// (raw mode on a terminal); InitKeyboard(true) installs a keyboard that
// never has a key (the line is standard input: OWLGATE_LINE=stdio).
void InitKeyboard(bool no_keyboard);
LocalKeyboard& GetKeyboard();
// Replaces the keyboard (tests).
void SetKeyboard(LocalKeyboard* keyboard);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_KEYBOARD_H_
