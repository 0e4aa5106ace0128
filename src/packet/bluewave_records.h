// Records of a Blue Wave mail packet (little-endian; text fields are the
// text's bytes from the field's start, then zero bytes; a text as long as
// the field has no terminator, a longer one is cut).
//
// <id>.INF header, 1230 bytes (every byte not listed is 0):
//     0    1  packet version (2)
//     1 5x13  reader files, as configured
//    76   43  caller's name (proper case)
//   119   43  the same text again (alias)
//   192   41  sysop's name
//   235   65  BBS name
// <id>.INF area record, 80 bytes:
//     0    6  area number (decimal text of the table entry number)
//     6   21  area tag (subboard name)
//    27   50  title (the subboard's description)
//    77    2  area flags (kAreaFlag*)
//    79    1  0
// <id>.MIX record, 14 bytes:
//     0    6  area number
//     6    2  messages written for the area
//     8    2  of those, addressed to the caller
//    10    4  byte offset of the area's first .FTI record
// <id>.FTI record, 186 bytes:
//     0   36  From (proper case)
//    36   36  To (proper case)
//    72   72  Subject, as stored
//   144   20  date text "DD Mon YY  HH:MM:00"
//   164    2  message number (low 16 bits)
//   166    2  replyto: number of the message replied to (low 16 bits; 0 = none)
//   168    2  replyat: number of its first reply (low 16 bits; 0 = none)
//   170    4  text position: .DAT offset of the first text byte, minus 1
//   174    4  text length in bytes
//   178    2  flags (0)
//   180    2  origin zone   182 2 origin net   184 2 origin node
#ifndef OWLGATE_PACKET_BLUEWAVE_RECORDS_H_
#define OWLGATE_PACKET_BLUEWAVE_RECORDS_H_

#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kInfHeaderSize = 1230;
inline constexpr size_t kInfAreaSize = 80;
inline constexpr size_t kMixRecordSize = 14;
inline constexpr size_t kFtiRecordSize = 186;

inline constexpr uint16_t kAreaFlagJoined = 0x0001;     // subscribed
inline constexpr uint16_t kAreaFlagBase = 0x0042;       // always set by this door
inline constexpr uint16_t kAreaFlagNetworked = 0x0008;  // echo/net area
inline constexpr uint16_t kAreaFlagPost = 0x0020;       // the caller may post

struct InfHeaderFields {
  std::array<std::string, 5> ReaderFiles;
  std::string CallerName;  // already proper-cased
  std::string SysopName;
  std::string BbsName;
};

struct InfAreaFields {
  int32_t AreaNumber = 0;
  std::string Tag;
  std::string Title;
  uint16_t Flags = 0;
};

struct MixFields {
  int32_t AreaNumber = 0;
  uint16_t Count = 0;
  uint16_t Personal = 0;
  uint32_t FtiOffset = 0;
};

struct FtiFields {
  std::string From;
  std::string To;
  std::string Subject;
  std::string DateText;
  uint16_t Number = 0;
  uint16_t ReplyTo = 0;
  uint16_t ReplyAt = 0;
  uint32_t TextPosition = 0;
  uint32_t TextLength = 0;
  uint16_t Zone = 0;
  uint16_t Net = 0;
  uint16_t Node = 0;
};

// Each REQUIRES out.size() >= the record's size; the record is overwritten.
void EncodeInfHeader(const InfHeaderFields& f, MutableBytes out);
void EncodeInfArea(const InfAreaFields& f, MutableBytes out);
void EncodeMix(const MixFields& f, MutableBytes out);
void EncodeFti(const FtiFields& f, MutableBytes out);

// kAreaFlagBase plus the flags that hold.
uint16_t AreaFlags(bool networked, bool may_post, bool joined);

// "05 Mar 94  09:05:00" from the message's date and time; year is the stored
// year byte (0..99), month 1..12 (another value gives "???").
std::string BlueWaveDateText(int day, int month, int year, int hour, int minute);
// The same into `text` (its buffer reused).
void BlueWaveDateText(int day, int month, int year, int hour, int minute, std::string& text);

}  // namespace owlgate

#endif  // OWLGATE_PACKET_BLUEWAVE_RECORDS_H_
