// The local ANSI interpreter on a screen of its own: any byte stream keeps
// the cursor on the screen and the colours in range.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/screen.h"
#include "terminal/ansi.h"

namespace owlgate::fuzz::ansi {

inline void Run(const uint8_t* data, size_t size) {
  platform::LocalScreen screen;
  AnsiInterpreter ansi(screen);
  for (size_t i = 0; i < size; ++i) {
    ansi.Put(data[i]);
    Require(screen.cursor_row() >= 0 && screen.cursor_row() < platform::kScreenRows,
            "cursor row on the screen");
    Require(screen.cursor_col() >= 0 && screen.cursor_col() < platform::kScreenColumns,
            "cursor column on the screen");
    Require(ansi.foreground() <= 0x1F && ansi.background() <= 7, "colours in range");
  }
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::ansi

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::ansi::Run(data, size);
  return 0;
}
#endif
