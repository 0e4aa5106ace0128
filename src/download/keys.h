// Keys at the download prompts. An extended local key arrives as 0 and
// then its scan code; the scan code is read with it and never taken for a
// command letter (Home is 47h "G", PgDn 51h "Q", Ins 52h "R").
#ifndef OWLGATE_DOWNLOAD_KEYS_H_
#define OWLGATE_DOWNLOAD_KEYS_H_

#include <cstdint>

namespace owlgate {

inline constexpr uint8_t kEnterKey = 13;

// The next key, letters upper-cased; 0 for an extended key.
uint8_t GetCommandKey();
// Waits for one key (an extended key counts as one).
void WaitForAnyKey();

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_KEYS_H_
