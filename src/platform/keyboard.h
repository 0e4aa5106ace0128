// The local keyboard: standard input.
//
// A terminal is put in raw mode (restored on every way out, through an exit
// hook) and its escape sequences for cursor and function keys become DOS
// extended keys: 0, then the scan code on the next read. Any other standard
// input (a pipe, a file, /dev/null) gives its bytes as keys as they come, so
// a local session can be scripted; its end is reported by AtEnd().
#ifndef OWLGATE_PLATFORM_KEYBOARD_H_
#define OWLGATE_PLATFORM_KEYBOARD_H_

#include <cstdint>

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

// The process-wide keyboard. InitKeyboard(false) opens standard input
// (raw mode on a terminal); InitKeyboard(true) installs a keyboard that
// never has a key (the line is standard input: OWLGATE_LINE=stdio).
void InitKeyboard(bool no_keyboard);
LocalKeyboard& GetKeyboard();
// Replaces the keyboard (tests).
void SetKeyboard(LocalKeyboard* keyboard);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_KEYBOARD_H_
