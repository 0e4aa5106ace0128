// TextBlock: one 256-byte record of a subboard's .MSG file.
//
//    0   1  Status   1 in use (FFh free)
//    1 251  Text     ShortString 250: a piece of the message text
//  252   4  Next     next block of the same message (0 = last)
// A message's text is the concatenation of its blocks' pieces in chain
// order: lines each ended by CR, running across block boundaries freely.
#ifndef OWLGATE_MSGBASE_TEXT_BLOCK_H_
#define OWLGATE_MSGBASE_TEXT_BLOCK_H_

#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kTextBlockSize = 256;
inline constexpr size_t kTextBlockCapacity = 250;
inline constexpr uint8_t kTextBlockInUse = 1;

struct TextBlock {
  uint8_t Status = kTextBlockInUse;
  std::string Text;  // at most 250 bytes
  int32_t Next = 0;
};

// A record shorter than kTextBlockSize reads as if zero-padded to it.
TextBlock DecodeTextBlock(Bytes record);
// Writes all 256 bytes (the unused tail of the text field zeroed).
// REQUIRES: record.size() >= kTextBlockSize.
void EncodeTextBlock(const TextBlock& block, MutableBytes record);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_TEXT_BLOCK_H_
