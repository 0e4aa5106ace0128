#include "packet/bluewave_reply_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upload/offline_config_file.h"

namespace owlgate {
namespace {

// Bytes laid out by hand at the format's offsets (not by the encoder).
void Put(std::vector<uint8_t>& b, size_t off, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) b[off + i] = static_cast<uint8_t>(s[i]);
}
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b[off] = v & 0xFF;
  b[off + 1] = v >> 8;
}
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = (v >> (8 * i)) & 0xFF;
}

TEST(UplRecordsTest, EveryFieldAtItsOffset) {
  // Header then two records (the second inactive), as a reader writes them.
  std::vector<uint8_t> file(256 + 2 * 320, 0);
  Put(file, 0, "1234567890");  // regnum, all 10 bytes, no NUL
  Put(file, 10, "2.30");
  file[30] = 2;
  file[31] = 30;
  Put(file, 32, "MultiMail/Linux");
  Put16(file, 112, 256);
  Put16(file, 114, 320);
  Put(file, 116, "Ann Reader");
  Put(file, 160, "Annie");
  Put(file, 204, "MM 0.52");
  file[220] = 1;
  file[221] = 0x5A;
  file[222] = 1;

  struct Rec {
    std::string from, to, subj;
    uint16_t zone, net, node, point, attr, netattr;
    uint32_t date, replyto;
    std::string file, tag;
    uint16_t area_flags;
    std::string attach, user_area;
    uint8_t net_type;
    std::string net_dest;
  } recs[] = {
      {"Ann Reader", "All", "First reply", 1, 2, 3, 4, 0x0022, 0x0100, 1700000000u, 77, "00000.MSG",
       "GENERAL", 0x0042, "", "", 0, ""},
      {std::string(36, 'F'), "Bob", "Second", 0x1111, 0x2222, 0x3333, 0x4444, 0x0001, 7,
       0xFFFFFFF0u, 0x01020304u, "00001.MSG", "TECHTALK12345678901234" /* 22: cut */, 0xBEEF,
       "ATTACH.ZIP", "AREA1", 3, "net destination text"},
  };
  for (int i = 0; i < 2; ++i) {
    const Rec& r = recs[i];
    const size_t o = 256 + 320 * i;
    Put(file, o + 0, r.from.substr(0, 36));
    Put(file, o + 36, r.to);
    Put(file, o + 72, r.subj);
    Put16(file, o + 144, r.zone);
    Put16(file, o + 146, r.net);
    Put16(file, o + 148, r.node);
    Put16(file, o + 150, r.point);
    Put16(file, o + 152, r.attr);
    Put16(file, o + 154, r.netattr);
    Put32(file, o + 156, r.date);
    Put32(file, o + 160, r.replyto);
    Put(file, o + 164, r.file);
    Put(file, o + 177, r.tag.substr(0, 21));
    Put16(file, o + 198, r.area_flags);
    Put(file, o + 200, r.attach);
    Put(file, o + 213, r.user_area);
    file[o + 219] = r.net_type;
    Put(file, o + 220, r.net_dest);
  }

  const UplHeader h = DecodeUplHeader(file);
  EXPECT_EQ(h.RegNum, "1234567890");
  EXPECT_EQ(h.VerNum, "2.30");
  EXPECT_EQ(h.ReaderMajor, 2);
  EXPECT_EQ(h.ReaderMinor, 30);
  EXPECT_EQ(h.ReaderName, "MultiMail/Linux");
  EXPECT_EQ(h.UplHeaderLen, 256);
  EXPECT_EQ(h.UplRecLen, 320);
  EXPECT_EQ(h.LoginName, "Ann Reader");
  EXPECT_EQ(h.AliasName, "Annie");
  EXPECT_EQ(h.ReaderTear, "MM 0.52");
  EXPECT_EQ(h.CompressType, 1);
  EXPECT_EQ(h.Flags, 0x5A);
  EXPECT_EQ(h.NotRegistered, 1);

  for (int i = 0; i < 2; ++i) {
    const Rec& r = recs[i];
    const UplRecord d = DecodeUplRecord(Bytes(file).subspan(256 + 320 * i, 320));
    EXPECT_EQ(d.From, r.from.substr(0, 36)) << i;
    EXPECT_EQ(d.To, r.to) << i;
    EXPECT_EQ(d.Subj, r.subj) << i;
    EXPECT_EQ(d.DestZone, r.zone) << i;
    EXPECT_EQ(d.DestNet, r.net) << i;
    EXPECT_EQ(d.DestNode, r.node) << i;
    EXPECT_EQ(d.DestPoint, r.point) << i;
    EXPECT_EQ(d.MsgAttr, r.attr) << i;
    EXPECT_EQ(d.NetmailAttr, r.netattr) << i;
    EXPECT_EQ(d.UnixDate, r.date) << i;
    EXPECT_EQ(d.ReplyTo, r.replyto) << i;
    EXPECT_EQ(d.FileName, r.file) << i;
    EXPECT_EQ(d.EchoTag, r.tag.substr(0, 21)) << i;
    EXPECT_EQ(d.AreaFlags, r.area_flags) << i;
    EXPECT_EQ(d.FAttach, r.attach) << i;
    EXPECT_EQ(d.UserArea, r.user_area) << i;
    EXPECT_EQ(d.NetworkType, r.net_type) << i;
    EXPECT_EQ(d.NetDest, r.net_dest) << i;
  }
  EXPECT_FALSE(DecodeUplRecord(Bytes(file).subspan(256, 320)).MsgAttr & kUplAttrInactive);
  EXPECT_TRUE(DecodeUplRecord(Bytes(file).subspan(576, 320)).MsgAttr & kUplAttrInactive);
}

TEST(UplRecordsTest, LengthFieldsBelowTheMinimumAreRaised) {
  struct Case {
    uint16_t header_len, rec_len;
    size_t offset, length;
  } cases[] = {
      {0, 0, 256, 320},
      {2, 2, 256, 320},
      {255, 319, 256, 320},
      {300, 400, 300, 400},
      {65535, 65535, 65535, 65535},
  };
  for (const Case& c : cases) {
    UplHeader h;
    h.UplHeaderLen = c.header_len;
    h.UplRecLen = c.rec_len;
    EXPECT_EQ(h.RecordsOffset(), c.offset);
    EXPECT_EQ(h.RecordLength(), c.length);
  }
}

TEST(UpiRecordTest, FieldsAndPrivateFlag) {
  std::vector<uint8_t> rec(184, 0);
  Put(rec, 0, "ann reader");
  Put(rec, 36, std::string(36, 'T'));  // no NUL: all 36 bytes
  Put(rec, 72, "Subject here");
  Put32(rec, 144, 1041379200u);  // 2003-01-01
  Put(rec, 148, "REPLY001.TXT");
  Put(rec, 161, "GENERAL");
  Put16(rec, 182, 0x0040);
  const UpiRecord r = DecodeUpiRecord(rec);
  EXPECT_EQ(r.From, "ann reader");
  EXPECT_EQ(r.To, std::string(36, 'T'));
  EXPECT_EQ(r.Subject, "Subject here");
  EXPECT_EQ(r.UnixDate, 1041379200u);
  EXPECT_EQ(r.FileName, "REPLY001.TXT");
  EXPECT_EQ(r.AreaTag, "GENERAL");
  EXPECT_TRUE(r.Flags & kUpiFlagPrivate);
}

TEST(PdqTest, TagNames) {
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {std::string(" general\0xyz", 12), "GENERAL"},
      {std::string("TECH  \0", 7), "TECH"},
      {std::string(21, 'A'), std::string(21, 'A')},  // no NUL: all 21
      {std::string(21, '\0'), ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> tag(21, 0);
    for (size_t i = 0; i < c.bytes.size() && i < 21; ++i) tag[i] = c.bytes[i];
    EXPECT_EQ(PdqTagName(tag), c.want);
  }
  std::vector<uint8_t> header(678, 0);
  Put16(header, 676, 0x0006);
  EXPECT_EQ(PdqFlags(header), 0x0006);
}

TEST(PdqTest, WantedListReplacesItsLastNameWhenFull) {
  WantedAreas wanted;
  for (int i = 0; i < 500; ++i) wanted.Add("A" + std::to_string(i));
  wanted.Add("LATE1");
  wanted.Add("LONGERTHAN8");
  EXPECT_EQ(wanted.size(), 500u);
  EXPECT_TRUE(wanted.Contains("A498"));
  EXPECT_FALSE(wanted.Contains("A499"));
  EXPECT_FALSE(wanted.Contains("LATE1"));
  EXPECT_TRUE(wanted.Contains("LONGERTH"));
}

}  // namespace
}  // namespace owlgate
