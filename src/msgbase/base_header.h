// BaseHeader: a subboard's own header, 128 bytes at byte 12 of its .HDR file.
//
// Offsets within the record:
//    0  2  AccessLevel
//    2  4  AccessFlags       set of 32 flags (flag k = bit k of the LE value)
//    6 41  Description       ShortString 40
//   82  1  Compress          non-zero: new text is stored compressed
//   83  4  Count             number of messages in the base
//   87  4  HighestNumber     highest number ever given; the next gets + 1
//   91  4  FirstNumber       first message of the base chain (0 = empty)
//   95  4  LastNumber        last message of the base chain
//   99  2  NetNode           copied into Blue Wave message records
//  101  2  NetNet            copied into Blue Wave message records
//  103  2  NetZone           non-zero marks a networked subboard
//  108  4  PostFlags         set of 32 flags needed to post
// Every other byte is kept from the record as read (`Raw`) and rewritten
// unchanged.
#ifndef OWLGATE_MSGBASE_BASE_HEADER_H_
#define OWLGATE_MSGBASE_BASE_HEADER_H_

#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kBaseHeaderSize = 128;
inline constexpr int64_t kBaseHeaderPosition = 12;  // byte offset in the .HDR file

struct BaseHeader {
  uint16_t AccessLevel = 0;
  uint32_t AccessFlags = 0;
  std::string Description;  // cap 40
  uint8_t Compress = 0;
  int32_t Count = 0;
  int32_t HighestNumber = 0;
  int32_t FirstNumber = 0;
  int32_t LastNumber = 0;
  uint16_t NetNode = 0;
  uint16_t NetNet = 0;
  uint16_t NetZone = 0;
  uint32_t PostFlags = 0;
  std::array<uint8_t, kBaseHeaderSize> Raw{};  // the record as read
};

// A record shorter than kBaseHeaderSize reads as if zero-padded to it.
BaseHeader DecodeBaseHeader(Bytes record);
// REQUIRES: record.size() >= kBaseHeaderSize.
void EncodeBaseHeader(const BaseHeader& header, MutableBytes record);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_BASE_HEADER_H_
