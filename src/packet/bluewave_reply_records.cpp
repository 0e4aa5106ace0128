/*
 * Converts the reply index records of a Blue Wave packet between their packed byte layout and
 * plain structs, one decoder and one encoder for each record kind. A decoder first passes its
 * buffer through WholeRecord, then copies every field out by offset. An encoder clears the whole
 * record first and then writes the same fields at the same offsets, so the two of a pair must
 * change together. Values pass through as stored: flag bits, dates and lengths are neither checked
 * nor corrected here.
 */
#include "packet/bluewave_reply_records.h"

namespace owlgate {
namespace {

// .UPI record offsets.
constexpr size_t kUpiFrom = 0, kUpiTo = 36, kUpiSubject = 72, kUpiDate = 144, kUpiFile = 148,
                 kUpiArea = 161, kUpiFlags = 182;
constexpr size_t kNameSize = 36, kSubjectSize = 72, kFileSize = 13, kTagSize = 21;

// .UPL header offsets.
constexpr size_t kHRegnum = 0, kHVernum = 10, kHMajor = 30, kHMinor = 31, kHReader = 32,
                 kHHeaderLen = 112, kHRecLen = 114, kHLogin = 116, kHAlias = 160, kHTear = 204,
                 kHCompress = 220, kHFlags = 221, kHNotReg = 222;

// .UPL record offsets.
constexpr size_t kRFrom = 0, kRTo = 36, kRSubj = 72, kRZone = 144, kRNet = 146, kRNode = 148,
                 kRPoint = 150, kRAttr = 152, kRNetAttr = 154, kRDate = 156, kRReplyTo = 160,
                 kRFile = 164, kRTag = 177, kRAreaFlags = 198, kRAttach = 200, kRUserArea = 213,
                 kRNetType = 219, kRNetDest = 220;

}  // namespace

UpiRecord DecodeUpiRecord(Bytes rec) {
  // Declared at function scope so that it outlives every read below, should rec refer to it after
  // WholeRecord.
  std::vector<uint8_t> padded;
  rec = WholeRecord(rec, kUpiRecordSize, padded);
  UpiRecord r;
  r.From = GetCString(rec, kUpiFrom, kNameSize);
  r.To = GetCString(rec, kUpiTo, kNameSize);
  r.Subject = GetCString(rec, kUpiSubject, kSubjectSize);
  r.UnixDate = GetU32(rec, kUpiDate);
  r.FileName = GetCString(rec, kUpiFile, kFileSize);
  r.AreaTag = GetCString(rec, kUpiArea, kTagSize);
  // The private bit here is 0040h, while a .UPL record has it as 0002h in MsgAttr, so the two
  // words cannot be copied into each other.
  r.Flags = GetU16(rec, kUpiFlags);
  return r;
}

void EncodeUpiRecord(const UpiRecord& r, MutableBytes out) {
  ZeroFill(out, kUpiRecordSize);
  PutCString(out, kUpiFrom, kNameSize, r.From);
  PutCString(out, kUpiTo, kNameSize, r.To);
  PutCString(out, kUpiSubject, kSubjectSize, r.Subject);
  PutU32(out, kUpiDate, r.UnixDate);
  PutCString(out, kUpiFile, kFileSize, r.FileName);
  PutCString(out, kUpiArea, kTagSize, r.AreaTag);
  PutU16(out, kUpiFlags, r.Flags);
}

UplHeader DecodeUplHeader(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kUplHeaderSize, padded);
  UplHeader h;
  h.RegNum = GetCString(b, kHRegnum, 10);
  h.VerNum = GetCString(b, kHVernum, 20);
  h.ReaderMajor = GetU8(b, kHMajor);
  h.ReaderMinor = GetU8(b, kHMinor);
  h.ReaderName = GetCString(b, kHReader, 80);
  // Both lengths stay as stored. Code that walks the records should use RecordsOffset() and
  // RecordLength(), which raise a stored 0 to 256 and 320.
  h.UplHeaderLen = GetU16(b, kHHeaderLen);
  h.UplRecLen = GetU16(b, kHRecLen);
  h.LoginName = GetCString(b, kHLogin, 44);
  h.AliasName = GetCString(b, kHAlias, 44);
  h.ReaderTear = GetCString(b, kHTear, 16);
  h.CompressType = GetU8(b, kHCompress);
  h.Flags = GetU8(b, kHFlags);
  h.NotRegistered = GetU8(b, kHNotReg);
  return h;
}

void EncodeUplHeader(const UplHeader& h, MutableBytes b) {
  // No field covers bytes 223 to 255, so this fill alone sets the padding.
  ZeroFill(b, kUplHeaderSize);
  PutCString(b, kHRegnum, 10, h.RegNum);
  PutCString(b, kHVernum, 20, h.VerNum);
  PutU8(b, kHMajor, h.ReaderMajor);
  PutU8(b, kHMinor, h.ReaderMinor);
  PutCString(b, kHReader, 80, h.ReaderName);
  PutU16(b, kHHeaderLen, h.UplHeaderLen);
  PutU16(b, kHRecLen, h.UplRecLen);
  PutCString(b, kHLogin, 44, h.LoginName);
  PutCString(b, kHAlias, 44, h.AliasName);
  PutCString(b, kHTear, 16, h.ReaderTear);
  PutU8(b, kHCompress, h.CompressType);
  PutU8(b, kHFlags, h.Flags);
  PutU8(b, kHNotReg, h.NotRegistered);
}

// The last field ends at 220 + 100 = 320, so the extra bytes of a longer record, which
// RecordLength() allows, are not decoded.
UplRecord DecodeUplRecord(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kUplRecordSize, padded);
  UplRecord r;
  r.From = GetCString(b, kRFrom, kNameSize);
  r.To = GetCString(b, kRTo, kNameSize);
  r.Subj = GetCString(b, kRSubj, kSubjectSize);
  r.DestZone = GetU16(b, kRZone);
  r.DestNet = GetU16(b, kRNet);
  r.DestNode = GetU16(b, kRNode);
  r.DestPoint = GetU16(b, kRPoint);
  r.MsgAttr = GetU16(b, kRAttr);
  r.NetmailAttr = GetU16(b, kRNetAttr);
  r.UnixDate = GetU32(b, kRDate);
  r.ReplyTo = GetU32(b, kRReplyTo);
  r.FileName = GetCString(b, kRFile, kFileSize);
  r.EchoTag = GetCString(b, kRTag, kTagSize);
  r.AreaFlags = GetU16(b, kRAreaFlags);
  r.FAttach = GetCString(b, kRAttach, 13);
  r.UserArea = GetCString(b, kRUserArea, 6);
  r.NetworkType = GetU8(b, kRNetType);
  r.NetDest = GetCString(b, kRNetDest, 100);
  return r;
}

void EncodeUplRecord(const UplRecord& r, MutableBytes b) {
  // Must come before the Put calls, since it would wipe out anything written earlier.
  ZeroFill(b, kUplRecordSize);
  PutCString(b, kRFrom, kNameSize, r.From);
  PutCString(b, kRTo, kNameSize, r.To);
  PutCString(b, kRSubj, kSubjectSize, r.Subj);
  PutU16(b, kRZone, r.DestZone);
  PutU16(b, kRNet, r.DestNet);
  PutU16(b, kRNode, r.DestNode);
  PutU16(b, kRPoint, r.DestPoint);
  PutU16(b, kRAttr, r.MsgAttr);
  PutU16(b, kRNetAttr, r.NetmailAttr);
  PutU32(b, kRDate, r.UnixDate);
  PutU32(b, kRReplyTo, r.ReplyTo);
  PutCString(b, kRFile, kFileSize, r.FileName);
  PutCString(b, kRTag, kTagSize, r.EchoTag);
  PutU16(b, kRAreaFlags, r.AreaFlags);
  PutCString(b, kRAttach, 13, r.FAttach);
  PutCString(b, kRUserArea, 6, r.UserArea);
  PutU8(b, kRNetType, r.NetworkType);
  PutCString(b, kRNetDest, 100, r.NetDest);
}

}  // namespace owlgate
