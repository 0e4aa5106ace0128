// The header block of one reply in a QWK reply packet's <id>.MSG, as the
// caller's offline reader writes it (128 bytes; offsets from 0). Only the
// fields the import uses are decoded:
//    0   1  status            not public: '*' '+' (private), '~' '`' (comment
//                               to the sysop), '%' '^' '!' '#' '$' (password)
//   21  25  To                blank-filled
//   46  25  From              blank-filled
//   71  25  Subject           blank-filled
//  108   8  reference         ASCII decimal: the number of the message
//                               answered, in the same conference (0 = none)
//  116   6  block count       ASCII decimal, header block included
//  123   1  conference        low byte of the 16-bit field (124 not read)
// The other fields (number, date, time, password, active flag, logical
// number, network tag) are ignored: a reply is dated when imported.
#ifndef OWLGATE_PACKET_QWK_REPLY_HEADER_H_
#define OWLGATE_PACKET_QWK_REPLY_HEADER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kQwkReplyBlockSize = 128;
inline constexpr size_t kQwkReplyStatusOffset = 0;
inline constexpr size_t kQwkReplyToOffset = 21;
inline constexpr size_t kQwkReplyFromOffset = 46;
inline constexpr size_t kQwkReplySubjectOffset = 71;
inline constexpr size_t kQwkReplyFieldSize = 25;
inline constexpr size_t kQwkReplyReferenceOffset = 108;
inline constexpr size_t kQwkReplyReferenceSize = 8;
inline constexpr size_t kQwkReplyBlockCountOffset = 116;
inline constexpr size_t kQwkReplyBlockCountSize = 6;
inline constexpr size_t kQwkReplyConferenceOffset = 123;

struct QwkReplyHeader {
  std::string To;          // trimmed, a-z upper-cased
  std::string From;        // trimmed, a-z upper-cased
  std::string Subject;     // trimmed, case kept
  int32_t BlockCount = 0;  // header included; 0 when not a number
  uint8_t Conference = 0;
  int32_t Reference = 0;   // message answered; 0 when none or not a number
  bool IsPrivate = false;  // any status that is not public
};

// A status byte that marks the reply as not for the public.
bool IsNonPublicQwkStatus(uint8_t status);

// A block shorter than kQwkReplyBlockSize reads as if zero-padded to it.
QwkReplyHeader DecodeQwkReplyHeader(Bytes block);

// The block count field: every byte that is neither a blank nor a NUL, in
// order, read as a decimal number; anything that is not a plain number
// (empty, a sign, a letter, more than the field can hold) is 0.
int32_t ParseQwkBlockCount(std::string_view field);

}  // namespace owlgate

#endif  // OWLGATE_PACKET_QWK_REPLY_HEADER_H_
