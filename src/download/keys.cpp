#include "download/keys.h"

#include "terminal/output.h"

namespace owlgate {

uint8_t GetCommandKey() {
  const uint8_t key = GetKey();
  if (key == 0) {
    GetKey();
    return 0;
  }
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

void WaitForAnyKey() { GetCommandKey(); }

}  // namespace owlgate
