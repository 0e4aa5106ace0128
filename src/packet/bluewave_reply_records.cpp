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
  std::vector<uint8_t> padded;
  rec = WholeRecord(rec, kUpiRecordSize, padded);
  UpiRecord r;
  r.from = GetCString(rec, kUpiFrom, kNameSize);
  r.to = GetCString(rec, kUpiTo, kNameSize);
  r.subject = GetCString(rec, kUpiSubject, kSubjectSize);
  r.unix_date = GetU32(rec, kUpiDate);
  r.file_name = GetCString(rec, kUpiFile, kFileSize);
  r.area_tag = GetCString(rec, kUpiArea, kTagSize);
  r.flags = GetU16(rec, kUpiFlags);
  return r;
}

void EncodeUpiRecord(const UpiRecord& r, MutableBytes out) {
  ZeroFill(out, kUpiRecordSize);
  PutCString(out, kUpiFrom, kNameSize, r.from);
  PutCString(out, kUpiTo, kNameSize, r.to);
  PutCString(out, kUpiSubject, kSubjectSize, r.subject);
  PutU32(out, kUpiDate, r.unix_date);
  PutCString(out, kUpiFile, kFileSize, r.file_name);
  PutCString(out, kUpiArea, kTagSize, r.area_tag);
  PutU16(out, kUpiFlags, r.flags);
}

UplHeader DecodeUplHeader(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kUplHeaderSize, padded);
  UplHeader h;
  h.regnum = GetCString(b, kHRegnum, 10);
  h.vernum = GetCString(b, kHVernum, 20);
  h.reader_major = GetU8(b, kHMajor);
  h.reader_minor = GetU8(b, kHMinor);
  h.reader_name = GetCString(b, kHReader, 80);
  h.upl_header_len = GetU16(b, kHHeaderLen);
  h.upl_rec_len = GetU16(b, kHRecLen);
  h.loginname = GetCString(b, kHLogin, 44);
  h.aliasname = GetCString(b, kHAlias, 44);
  h.reader_tear = GetCString(b, kHTear, 16);
  h.compress_type = GetU8(b, kHCompress);
  h.flags = GetU8(b, kHFlags);
  h.not_registered = GetU8(b, kHNotReg);
  return h;
}

void EncodeUplHeader(const UplHeader& h, MutableBytes b) {
  ZeroFill(b, kUplHeaderSize);
  PutCString(b, kHRegnum, 10, h.regnum);
  PutCString(b, kHVernum, 20, h.vernum);
  PutU8(b, kHMajor, h.reader_major);
  PutU8(b, kHMinor, h.reader_minor);
  PutCString(b, kHReader, 80, h.reader_name);
  PutU16(b, kHHeaderLen, h.upl_header_len);
  PutU16(b, kHRecLen, h.upl_rec_len);
  PutCString(b, kHLogin, 44, h.loginname);
  PutCString(b, kHAlias, 44, h.aliasname);
  PutCString(b, kHTear, 16, h.reader_tear);
  PutU8(b, kHCompress, h.compress_type);
  PutU8(b, kHFlags, h.flags);
  PutU8(b, kHNotReg, h.not_registered);
}

UplRecord DecodeUplRecord(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kUplRecordSize, padded);
  UplRecord r;
  r.from = GetCString(b, kRFrom, kNameSize);
  r.to = GetCString(b, kRTo, kNameSize);
  r.subj = GetCString(b, kRSubj, kSubjectSize);
  r.destzone = GetU16(b, kRZone);
  r.destnet = GetU16(b, kRNet);
  r.destnode = GetU16(b, kRNode);
  r.destpoint = GetU16(b, kRPoint);
  r.msg_attr = GetU16(b, kRAttr);
  r.netmail_attr = GetU16(b, kRNetAttr);
  r.unix_date = GetU32(b, kRDate);
  r.replyto = GetU32(b, kRReplyTo);
  r.filename = GetCString(b, kRFile, kFileSize);
  r.echotag = GetCString(b, kRTag, kTagSize);
  r.area_flags = GetU16(b, kRAreaFlags);
  r.f_attach = GetCString(b, kRAttach, 13);
  r.user_area = GetCString(b, kRUserArea, 6);
  r.network_type = GetU8(b, kRNetType);
  r.net_dest = GetCString(b, kRNetDest, 100);
  return r;
}

void EncodeUplRecord(const UplRecord& r, MutableBytes b) {
  ZeroFill(b, kUplRecordSize);
  PutCString(b, kRFrom, kNameSize, r.from);
  PutCString(b, kRTo, kNameSize, r.to);
  PutCString(b, kRSubj, kSubjectSize, r.subj);
  PutU16(b, kRZone, r.destzone);
  PutU16(b, kRNet, r.destnet);
  PutU16(b, kRNode, r.destnode);
  PutU16(b, kRPoint, r.destpoint);
  PutU16(b, kRAttr, r.msg_attr);
  PutU16(b, kRNetAttr, r.netmail_attr);
  PutU32(b, kRDate, r.unix_date);
  PutU32(b, kRReplyTo, r.replyto);
  PutCString(b, kRFile, kFileSize, r.filename);
  PutCString(b, kRTag, kTagSize, r.echotag);
  PutU16(b, kRAreaFlags, r.area_flags);
  PutCString(b, kRAttach, 13, r.f_attach);
  PutCString(b, kRUserArea, 6, r.user_area);
  PutU8(b, kRNetType, r.network_type);
  PutCString(b, kRNetDest, 100, r.net_dest);
}

}  // namespace owlgate
