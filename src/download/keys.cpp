/*
 * Turns raw key reads into single upper-case command bytes.
 */
#include "download/keys.h"

#include "terminal/output.h"
#include "terminal/text.h"

namespace owlgate {

uint8_t GetCommandKey() {
  const uint8_t key = GetKey();
  if (key == 0) {
    // Takes the second byte, which the next read would otherwise return as a command.
    GetKey();
    return 0;
  }
  return static_cast<uint8_t>(UpperChar(static_cast<char>(key)));
}

void WaitForAnyKey() { GetCommandKey(); }

}  // namespace owlgate
