// Keys at the download prompts, read with GetCommandKey and WaitForAnyKey
// of the console primitives (an extended local key is never a command).
#ifndef OWLGATE_DOWNLOAD_KEYS_H_
#define OWLGATE_DOWNLOAD_KEYS_H_

#include <cstdint>

#include "terminal/output.h"

namespace owlgate {

inline constexpr uint8_t kEnterKey = 13;

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_KEYS_H_
