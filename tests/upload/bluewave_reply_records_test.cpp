/*
 * Checks the decoders for UPL, UPI and PDQ data against bytes placed by hand, so a wrong offset
 * cannot hide behind an encoder that shares it. The Put helpers fill zeroed buffers, which the
 * decoders turn into structs that are compared field by field. Two further tests cover limits: the
 * minimum lengths of a UPL header and the capacity of the wanted-area list. The tests share no
 * state and can run in any order.
 */
#include "packet/bluewave_reply_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upload/offline_config_file.h"

namespace owlgate {
namespace {

// Bytes laid out by hand at the format's offsets (not by the encoder).
void Put(std::vector<uint8_t>& b, size_t off, const std::string& s) {
  // Writes no NUL and checks no bounds: a short text ends at the zeros already in the buffer, and
  // a text longer than its field would run into the next one.
  for (size_t i = 0; i < s.size(); ++i) b[off + i] = static_cast<uint8_t>(s[i]);
}
// Low byte first: 320 (0x0140) is stored as 40 01.
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b[off] = v & 0xFF;
  b[off + 1] = v >> 8;
}
// Low byte first as well: 0x01020304 is stored as 04 03 02 01.
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = (v >> (8 * i)) & 0xFF;
}

TEST(UplRecordsTest, EveryFieldAtItsOffset) {
  // Header then two records (the second inactive), as a reader writes them.
  std::vector<uint8_t> file(256 + 2 * 320, 0);
  // The version text starts at offset 10, right behind the last digit, so the decoder has to stop
  // at the field's width.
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

  // The values of one record. The first row has empty and zero fields; the second fills From to
  // its full 36 bytes, gives the four address numbers different values so that a swap would show,
  // and uses a date above the signed 32-bit range.
  struct Rec {
    std::string From, To, Subj;
    uint16_t Zone, Net, Node, Point, Attr, Netattr;
    uint32_t Date, ReplyTo;
    std::string File, Tag;
    uint16_t AreaFlags;
    std::string Attach, UserArea;
    uint8_t NetType;
    std::string NetDest;
  } recs[] = {
      {"Ann Reader", "All", "First reply", 1, 2, 3, 4, 0x0022, 0x0100, 1700000000u, 77, "00000.MSG",
       "GENERAL", 0x0042, "", "", 0, ""},
      {std::string(36, 'F'), "Bob", "Second", 0x1111, 0x2222, 0x3333, 0x4444, 0x0001, 7,
       0xFFFFFFF0u, 0x01020304u, "00001.MSG", "TECHTALK12345678901234" /* 22: cut */, 0xBEEF,
       "ATTACH.ZIP", "AREA1", 3, "net destination text"},
  };
  for (int i = 0; i < 2; ++i) {
    const Rec& r = recs[i];
    // Records follow the 256-byte header back to back: the first at 256, the second at 576.
    const size_t o = 256 + 320 * i;
    Put(file, o + 0, r.From.substr(0, 36));
    Put(file, o + 36, r.To);
    Put(file, o + 72, r.Subj);
    Put16(file, o + 144, r.Zone);
    Put16(file, o + 146, r.Net);
    Put16(file, o + 148, r.Node);
    Put16(file, o + 150, r.Point);
    Put16(file, o + 152, r.Attr);
    Put16(file, o + 154, r.Netattr);
    Put32(file, o + 156, r.Date);
    Put32(file, o + 160, r.ReplyTo);
    Put(file, o + 164, r.File);
    // The 21 bytes kept fill offsets 177 to 197, right up to the area flags at 198, so no NUL
    // separates the two.
    Put(file, o + 177, r.Tag.substr(0, 21));
    Put16(file, o + 198, r.AreaFlags);
    Put(file, o + 200, r.Attach);
    Put(file, o + 213, r.UserArea);
    file[o + 219] = r.NetType;
    Put(file, o + 220, r.NetDest);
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
    EXPECT_EQ(d.From, r.From.substr(0, 36)) << i;
    EXPECT_EQ(d.To, r.To) << i;
    EXPECT_EQ(d.Subj, r.Subj) << i;
    EXPECT_EQ(d.DestZone, r.Zone) << i;
    EXPECT_EQ(d.DestNet, r.Net) << i;
    EXPECT_EQ(d.DestNode, r.Node) << i;
    EXPECT_EQ(d.DestPoint, r.Point) << i;
    EXPECT_EQ(d.MsgAttr, r.Attr) << i;
    EXPECT_EQ(d.NetmailAttr, r.Netattr) << i;
    EXPECT_EQ(d.UnixDate, r.Date) << i;
    EXPECT_EQ(d.ReplyTo, r.ReplyTo) << i;
    EXPECT_EQ(d.FileName, r.File) << i;
    EXPECT_EQ(d.EchoTag, r.Tag.substr(0, 21)) << i;
    EXPECT_EQ(d.AreaFlags, r.AreaFlags) << i;
    EXPECT_EQ(d.FAttach, r.Attach) << i;
    EXPECT_EQ(d.UserArea, r.UserArea) << i;
    EXPECT_EQ(d.NetworkType, r.NetType) << i;
    EXPECT_EQ(d.NetDest, r.NetDest) << i;
  }
  // The attribute words are 0x0022 and 0x0001; only the second has the inactive bit. Decoding
  // still returns an inactive record, and leaving it out is up to the caller.
  EXPECT_FALSE(DecodeUplRecord(Bytes(file).subspan(256, 320)).MsgAttr & kUplAttrInactive);
  EXPECT_TRUE(DecodeUplRecord(Bytes(file).subspan(576, 320)).MsgAttr & kUplAttrInactive);
}

TEST(UplRecordsTest, LengthFieldsBelowTheMinimumAreRaised) {
  // 255 and 319 are one below the minimum and are raised; 300 and 400 are above it and stay. 65535
  // must come back unchanged, as the largest value a 16-bit field can hold.
  struct Case {
    uint16_t HeaderLen, RecLen;
    size_t Offset, Length;
  } cases[] = {
      {0, 0, 256, 320},
      {2, 2, 256, 320},
      {255, 319, 256, 320},
      {300, 400, 300, 400},
      {65535, 65535, 65535, 65535},
  };
  for (const Case& c : cases) {
    UplHeader h;
    h.UplHeaderLen = c.HeaderLen;
    h.UplRecLen = c.RecLen;
    EXPECT_EQ(h.RecordsOffset(), c.Offset);
    EXPECT_EQ(h.RecordLength(), c.Length);
  }
}

TEST(UpiRecordTest, FieldsAndPrivateFlag) {
  std::vector<uint8_t> rec(184, 0);
  Put(rec, 0, "ann reader");
  // The subject begins at 72, directly after these bytes, so reading on to a NUL would join the
  // two fields.
  Put(rec, 36, std::string(36, 'T'));  // no NUL: all 36 bytes
  Put(rec, 72, "Subject here");
  Put32(rec, 144, 1041379200u);  // 2003-01-01
  Put(rec, 148, "REPLY001.TXT");
  Put(rec, 161, "GENERAL");
  // The flags are the last two bytes of the 184-byte record.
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
  // A tag ends at its first NUL, loses spaces at both ends and is put in upper case. The explicit
  // lengths keep the bytes from the NUL on, which a plain literal would lose.
  struct Case {
    std::string Bytes;
    std::string Want;
  } cases[] = {
      {std::string(" general\0xyz", 12), "GENERAL"},
      {std::string("TECH  \0", 7), "TECH"},
      {std::string(21, 'A'), std::string(21, 'A')},  // no NUL: all 21
      {std::string(21, '\0'), ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> tag(21, 0);
    for (size_t i = 0; i < c.Bytes.size() && i < 21; ++i) tag[i] = c.Bytes[i];
    EXPECT_EQ(PdqTagName(tag), c.Want);
  }
  std::vector<uint8_t> header(678, 0);
  // The flags are the last two bytes of the 678-byte header.
  Put16(header, 676, 0x0006);
  EXPECT_EQ(PdqFlags(header), 0x0006);
}

// A0 to A499 fill the list. LATE1 then takes the place of A499, and the next name takes the place
// of LATE1, so the size stays 500 and A498 is untouched. Names are cut to 8 characters, which
// makes LONGERTHAN8 into LONGERTH.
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
