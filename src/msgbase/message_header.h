// MessageHeader: one 256-byte record of a subboard's .HDR file.
//
// Offsets within the record (32-bit fields little-endian, signed):
//    0  1  Status               0 in use, FFh free
//    1  4  Number               message number, unique (hash table A key)
//    5  4  DateKey              unique (hash table B key)
//    9  4  NumberLink           next header record of the table-A chain
//   13  4  DateKeyLink          next header record of the table-B chain
//   17  4  FirstBlock           first TextBlock in the .MSG file (0 = none)
//   21 30  From                 ShortString (the door writes at most 25)
//   51 30  To                   ShortString; empty = not addressed to anyone
//   81 41  Subject              ShortString 40
//  122  1  Hour  123 Minute  124 Year (mod 100)  125 Month  126 Day
//  131  4  ReplyCount
//  198  4  PrevNumber           previous message of the base chain (0 = first)
//  202  4  NextNumber           next message of the base chain (0 = last)
//  206  4  ThreadPrev           DateKey of the previous message in thread order
//  210  4  ThreadNext           DateKey of the next message in thread order
//  214  4  ThreadFirst          DateKey of the first message of the thread
//  218  4  ThreadLast           DateKey of the last message of the reply subtree
//  222  4  ReplyTo              DateKey of the message replied to (0 = none)
//  226  4  RecipientPrev        previous message to the same recipient
//  230  4  RecipientNext        next message to the same recipient
//  236  4  NextRecord           header record of the next message of the base chain
//  240  4  RecipientNextRecord  header record of the next message to the recipient
// Bytes not listed are kept from the record as read (`Raw`, zero for a new
// header) and rewritten unchanged.
#ifndef OWLGATE_MSGBASE_MESSAGE_HEADER_H_
#define OWLGATE_MSGBASE_MESSAGE_HEADER_H_

#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kMessageHeaderSize = 256;
// Capacity of the From and To fields on disk; the door writes names of at
// most kMessageNameLength characters (the member-name length).
inline constexpr size_t kMessageNameCapacity = 29;
inline constexpr size_t kMessageNameLength = 25;
inline constexpr size_t kSubjectCapacity = 40;

struct MessageHeader {
  uint8_t Status = 0;
  int32_t Number = 0;
  int32_t DateKey = 0;
  int32_t NumberLink = 0;
  int32_t DateKeyLink = 0;
  int32_t FirstBlock = 0;
  std::string From;
  std::string To;
  std::string Subject;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Year = 0;  // year mod 100
  uint8_t Month = 0;
  uint8_t Day = 0;
  int32_t ReplyCount = 0;
  int32_t PrevNumber = 0;
  int32_t NextNumber = 0;
  int32_t ThreadPrev = 0;
  int32_t ThreadNext = 0;
  int32_t ThreadFirst = 0;
  int32_t ThreadLast = 0;
  int32_t ReplyTo = 0;
  int32_t RecipientPrev = 0;
  int32_t RecipientNext = 0;
  int32_t NextRecord = 0;
  int32_t RecipientNextRecord = 0;
  std::array<uint8_t, kMessageHeaderSize> Raw{};  // the record as read
};

// A record shorter than kMessageHeaderSize reads as if zero-padded to it
// (both forms).
MessageHeader DecodeMessageHeader(Bytes record);
// The same into `header`, every field replaced (its strings keep their
// buffers).
void DecodeMessageHeader(Bytes record, MessageHeader& header);

// The fields a walk of the base chain follows, decoded without the rest.
struct HeaderLinks {
  uint8_t Status = 0;
  int32_t Number = 0;
  int32_t NumberLink = 0;
  int32_t NextRecord = 0;
};
// A short record reads as zero-padded, as DecodeMessageHeader does.
HeaderLinks DecodeHeaderLinks(Bytes record);
// REQUIRES: record.size() >= kMessageHeaderSize.
void EncodeMessageHeader(const MessageHeader& header, MutableBytes record);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_MESSAGE_HEADER_H_
