// Reply index records of a Blue Wave reply packet (little-endian; text
// fields end at their first NUL, or fill the field when there is none).
//
// <id>.UPI: a 55-byte header (not interpreted), then 184-byte records:
//     0  36  from           author
//    36  36  to             addressee
//    72  72  subject
//   144   4  date           seconds since 1970-01-01 00:00 (no time zone)
//   148  13  file name      the reply's text file in the work directory
//   161  21  area tag       destination subboard
//   182   2  flags          0040h: private
//
// <id>.UPL (the newer index; used whenever the packet holds one):
// header, 256 bytes:
//     0  10  regnum          10  20  vernum
//    30   1  reader_major    31   1  reader_minor
//    32  80  reader_name
//   112   2  upl_header_len  offset of the first record
//   114   2  upl_rec_len     size of each record
//   116  44  loginname      160  44  aliasname
//   204  16  reader_tear    220   1  compress_type
//   221   1  flags          222   1  not_registered   223 33 pad
// The format's rule for the length fields: values below 256 and 320 are
// taken as 256 and 320.
// record, 320 bytes:
//     0  36  from            36  36  to             72  72  subj
//   144   2  destzone       146   2  destnet       148   2  destnode
//   150   2  destpoint      152   2  msg_attr (0001h inactive, 0002h
//                                    private, 0020h a reply)
//   154   2  netmail_attr   156   4  unix_date      160   4  replyto
//   164  13  filename       177  21  echotag        198   2  area_flags
//   200  13  f_attach       213   6  user_area      219   1  network_type
//   220 100  net_dest
#ifndef OWLGATE_PACKET_BLUEWAVE_REPLY_RECORDS_H_
#define OWLGATE_PACKET_BLUEWAVE_REPLY_RECORDS_H_

#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kUpiHeaderSize = 55;
inline constexpr size_t kUpiRecordSize = 184;
inline constexpr uint16_t kUpiFlagPrivate = 0x0040;

inline constexpr size_t kUplHeaderSize = 256;
inline constexpr size_t kUplRecordSize = 320;
inline constexpr uint16_t kUplAttrInactive = 0x0001;
inline constexpr uint16_t kUplAttrPrivate = 0x0002;
inline constexpr uint16_t kUplAttrReply = 0x0020;

struct UpiRecord {
  std::string From;
  std::string To;
  std::string Subject;
  uint32_t UnixDate = 0;
  std::string FileName;
  std::string AreaTag;
  uint16_t Flags = 0;
};

struct UplHeader {
  std::string RegNum;
  std::string VerNum;
  uint8_t ReaderMajor = 0;
  uint8_t ReaderMinor = 0;
  std::string ReaderName;
  uint16_t UplHeaderLen = 0;  // as stored
  uint16_t UplRecLen = 0;     // as stored
  std::string LoginName;
  std::string AliasName;
  std::string ReaderTear;
  uint8_t CompressType = 0;
  uint8_t Flags = 0;
  uint8_t NotRegistered = 0;

  // The lengths the records are read with (the format's lower bounds).
  size_t RecordsOffset() const {
    return UplHeaderLen < kUplHeaderSize ? kUplHeaderSize : UplHeaderLen;
  }
  size_t RecordLength() const { return UplRecLen < kUplRecordSize ? kUplRecordSize : UplRecLen; }
};

struct UplRecord {
  std::string From;
  std::string To;
  std::string Subj;
  uint16_t DestZone = 0;
  uint16_t DestNet = 0;
  uint16_t DestNode = 0;
  uint16_t DestPoint = 0;
  uint16_t MsgAttr = 0;
  uint16_t NetmailAttr = 0;
  uint32_t UnixDate = 0;
  uint32_t ReplyTo = 0;
  std::string FileName;
  std::string EchoTag;
  uint16_t AreaFlags = 0;
  std::string FAttach;
  std::string UserArea;
  uint8_t NetworkType = 0;
  std::string NetDest;
};

// A buffer shorter than the record reads as if zero-padded to its size.
UpiRecord DecodeUpiRecord(Bytes rec);
UplHeader DecodeUplHeader(Bytes header);
UplRecord DecodeUplRecord(Bytes rec);

// Encoders for building reply packets in tests and tools; every byte not
// named by a field is zero. Each REQUIRES out.size() >= the record's size.
void EncodeUpiRecord(const UpiRecord& r, MutableBytes out);
void EncodeUplHeader(const UplHeader& h, MutableBytes out);
void EncodeUplRecord(const UplRecord& r, MutableBytes out);

}  // namespace owlgate

#endif  // OWLGATE_PACKET_BLUEWAVE_REPLY_RECORDS_H_
