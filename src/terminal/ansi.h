// The local ANSI interpreter: carries out the colour and cursor sequences of
// the door's output stream on the local 80 x 25 screen and draws every other
// byte as text, so the system operator sees what the caller sees.
//
// One byte at a time, no look-ahead; a sequence costs at most 41 stored
// bytes. Rows and columns count from 1 here; the sequences that move the
// cursor keep it within rows 1..24 and columns 1..80, while plain text and
// line feeds may still reach row 25, where the screen scrolls.
#ifndef OWLGATE_TERMINAL_ANSI_H_
#define OWLGATE_TERMINAL_ANSI_H_

#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace owlgate {

class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(platform::LocalScreen& screen) : screen_(screen) {}

  void Put(uint8_t ch);

  // Interpreter state, exposed for tests and for the door's own checks.
  bool in_escape() const { return in_escape_; }
  uint8_t foreground() const { return foreground_; }  // bit 3 bright, bit 4 blink
  uint8_t background() const { return background_; }  // 0..7

 private:
  void Finish(uint8_t letter);
  void ShowSequenceText();
  void MoveTo(int row, int col);  // 1-based, already clamped
  void ApplyAttributes(const std::string& params);

  platform::LocalScreen& screen_;
  bool in_escape_ = false;
  std::string seq_;  // bytes after ESC, without the final letter
  uint8_t foreground_ = 0;
  uint8_t background_ = 0;
  int saved_row_ = 0;  // 0: nothing stored
  int saved_col_ = 0;
};

// The program's interpreter, drawing on platform::GetLocalScreen().
void LocalAnsiPut(uint8_t ch);
// Starts the program's interpreter afresh (tests).
void ResetLocalAnsi();

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_ANSI_H_
