// Terminal escape sequences for cursor and function keys, read as the PC's
// extended keys (keyboard.h).
#ifndef OWLGATE_PLATFORM_KEY_SEQUENCE_H_
#define OWLGATE_PLATFORM_KEY_SEQUENCE_H_

#include <cstddef>
#include <string_view>

namespace owlgate::platform {

// How a terminal's escape sequence at the start of `s` (which starts with
// ESC) reads: `length` bytes giving extended key `scan`, or `incomplete`
// (more bytes may finish it), or neither (not a key sequence: the ESC is a
// key of its own).
struct SequenceMatch {
  size_t Length = 0;
  int Scan = -1;
  bool Incomplete = false;
};
SequenceMatch MatchKeySequence(std::string_view s);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_KEY_SEQUENCE_H_
