// The BBS's shared records read at their documented offsets, independently
// of the codecs' own constants: each table below lists every field the door
// decodes with the literal offset of the record layout. A known value is put
// at each offset, byte by byte, over a record whose other bytes are all
// different non-zero filler; the decoder must read exactly those values, and
// encoding what it decoded must give back every byte, unknown ones included.
// An offset typo in a codec would otherwise corrupt other nodes' files and
// still pass every round trip through the same constant.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "msgbase/base_header.h"
#include "msgbase/message_header.h"

namespace owlgate {
namespace {

using Value = std::variant<int64_t, std::string>;

// Tells Lay how a value is stored: numbers with the low byte first, text as a length byte followed
// by its characters.
enum class Kind { kU8, kU16, kU32, kText };

// One row of a layout table. Offset is the literal position in the record and must not come from a
// codec constant, or a wrong constant would agree with itself.
template <class Record>
struct Field {
  const char* Name;
  size_t Offset;
  Kind FieldKind;
  // Numeric rows give 0, which Lay does not look at.
  size_t Capacity;  // text fields: characters after the length byte
  // A plain function pointer, so the lambdas in the tables cannot capture. Numbers are widened to
  // int64_t so that fields of different widths compare with the same kind of Value.
  Value (*Read)(const Record&);
};

// A record of `size` filler bytes (never 0, different from their
// neighbours) with a distinct known value at each field's offset. Every
// byte of a number differs from the others, so reading one byte off gives
// another number. A text's unused tail keeps its filler: Pascal leaves
// whatever was there.
template <class Record>
std::vector<uint8_t> Lay(size_t size, const std::vector<Field<Record>>& fields,
                         std::vector<Value>& values) {
  std::vector<uint8_t> r(size);
  // The set top bit keeps filler apart from the field bytes, which are below 0x80. As 37 is odd,
  // the low seven bits repeat only after 128 bytes: the record starts 0x8B, 0xB0.
  for (size_t i = 0; i < size; ++i) r[i] = static_cast<uint8_t>(0x80 | ((i * 37 + 11) & 0x7F));
  values.clear();
  for (size_t k = 0; k < fields.size(); ++k) {
    const Field<Record>& f = fields[k];
    // Field k gets the bytes 0x11 + k, 0x22 + k, 0x33 + k and 0x44 + k. Up to k = 15 these ranges
    // do not meet (0x11 to 0x20, 0x22 to 0x31 and so on), so two fields cannot be mistaken for
    // each other. The highest byte is at most 0x53, so a field held as a signed 32-bit number
    // still reads positive.
    const auto b = [&](int n) { return static_cast<uint8_t>(0x11 * n + k); };  // < 0x80 for k < 16
    switch (f.FieldKind) {
      case Kind::kU8:
        r[f.Offset] = b(1);
        values.emplace_back(int64_t{b(1)});
        break;
      case Kind::kU16:
        r[f.Offset] = b(1);
        r[f.Offset + 1] = b(2);
        values.emplace_back(int64_t{b(1) | (b(2) << 8)});
        break;
      case Kind::kU32:
        for (int i = 0; i < 4; ++i) r[f.Offset + i] = b(i + 1);
        // For field 1 the bytes 0x12, 0x23, 0x34, 0x45 make 0x45342312.
        values.emplace_back(int64_t{b(1)} | int64_t{b(2)} << 8 | int64_t{b(3)} << 16 |
                            int64_t{b(4)} << 24);
        break;
      case Kind::kText: {
        // The letter and offset make each text distinct and show in a failure message which field
        // was really read.
        std::string text = std::string(1, static_cast<char>('A' + k)) + "-" +
                           std::to_string(f.Offset) + "-text-of-this-field";
        // Kept shorter than the capacity so that a tail of filler remains to be preserved. From,
        // field 6 at offset 21, becomes "G-21-text-of": length 12 at byte 21, characters at 22 to
        // 33, filler from 34 to 50. A capacity of 8 leaves 7 characters, as in "A-17-te".
        text.resize(f.Capacity < 12 ? f.Capacity - 1 : 12);
        r[f.Offset] = static_cast<uint8_t>(text.size());
        for (size_t i = 0; i < text.size(); ++i)
          r[f.Offset + 1 + i] = static_cast<uint8_t>(text[i]);
        values.emplace_back(text);
        break;
      }
    }
  }
  return r;
}

// Checks one codec three ways: decoded values against the table, encoded bytes against the laid
// record, and short input against zero-padded input. A failed ASSERT leaves only this function, so
// a test that calls it twice still makes the second call.
template <class Record, class Decode, class Encode>
void CheckLayout(size_t size, const std::vector<Field<Record>>& fields, Decode decode,
                 Encode encode) {
  // Lay's byte values are distinct between fields only up to 16 rows; a longer table has to be
  // split over several tests.
  ASSERT_LE(fields.size(), 16u);
  std::vector<Value> values;
  const std::vector<uint8_t> laid = Lay(size, fields, values);
  const Record decoded = decode(laid);
  for (size_t k = 0; k < fields.size(); ++k)
    EXPECT_EQ(fields[k].Read(decoded), values[k])
        << fields[k].Name << " at offset " << fields[k].Offset;
  // Starts as zeros, so filler outside the listed fields can come back only if the decoded record
  // or the encoder supplies it.
  std::vector<uint8_t> again(size, 0);
  encode(decoded, again);
  for (size_t i = 0; i < size; ++i)
    ASSERT_EQ(again[i], laid[i]) << "byte " << i << " changed by decode then encode";

  // A record cut short decodes as if zeros followed: nothing is read past
  // the buffer (the test build checks every index), nothing made up.
  for (size_t cut : {size_t{0}, size / 2}) {
    // A cut of 0 gives an empty buffer; the other keeps the first half, so fields before it hold
    // their values and later ones must read as zero or empty.
    const std::vector<uint8_t> part(laid.begin(), laid.begin() + static_cast<ptrdiff_t>(cut));
    std::vector<uint8_t> zero_filled = part;
    zero_filled.resize(size, 0);
    const Record short_one = decode(part);
    const Record whole_one = decode(zero_filled);
    for (const Field<Record>& f : fields)
      EXPECT_EQ(f.Read(short_one), f.Read(whole_one)) << f.Name << " from " << cut << " bytes";
  }
}

// The walk's form: decoding into a header that held another one.
MessageHeader DecodeIntoUsedHeader(Bytes b) {
  // The old texts have 22 and 18 characters, longer than the 12 that Lay writes, so a decoder that
  // overwrote without shortening would leave a visible tail. With an empty buffer, the old values
  // must give way to empty text and zero.
  MessageHeader h;
  h.From = "Somebody Else Entirely";
  h.Subject = "An earlier subject";
  h.ReplyCount = 99;
  DecodeMessageHeader(b, h);
  return h;
}

TEST(RecordOffsetsTest, MessageHeaderFirstHalf) {
  using H = MessageHeader;
  // The header has more fields than one table may hold, so they are shared between this test and
  // the next. Bytes 127 to 130 are in neither table and are covered by the round trip alone.
  const std::vector<Field<H>> fields = {
      {"Status", 0, Kind::kU8, 0, [](const H& h) -> Value { return int64_t{h.Status}; }},
      {"Number", 1, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.Number}; }},
      {"DateKey", 5, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.DateKey}; }},
      {"NumberLink", 9, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.NumberLink}; }},
      {"DateKeyLink", 13, Kind::kU32, 0,
       [](const H& h) -> Value { return int64_t{h.DateKeyLink}; }},
      {"FirstBlock", 17, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.FirstBlock}; }},
      {"From", 21, Kind::kText, 29, [](const H& h) -> Value { return h.From; }},
      {"To", 51, Kind::kText, 29, [](const H& h) -> Value { return h.To; }},
      {"Subject", 81, Kind::kText, 40, [](const H& h) -> Value { return h.Subject; }},
      {"Hour", 122, Kind::kU8, 0, [](const H& h) -> Value { return int64_t{h.Hour}; }},
      {"Minute", 123, Kind::kU8, 0, [](const H& h) -> Value { return int64_t{h.Minute}; }},
      {"Year", 124, Kind::kU8, 0, [](const H& h) -> Value { return int64_t{h.Year}; }},
      {"Month", 125, Kind::kU8, 0, [](const H& h) -> Value { return int64_t{h.Month}; }},
      {"Day", 126, Kind::kU8, 0, [](const H& h) -> Value { return int64_t{h.Day}; }},
      {"ReplyCount", 131, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.ReplyCount}; }},
  };
  // DecodeMessageHeader also has a form that fills an existing header, so its bare name would not
  // tell the template which one is meant; the lambda picks the one that returns a header.
  CheckLayout(
      kMessageHeaderSize, fields, [](Bytes b) { return DecodeMessageHeader(b); },
      EncodeMessageHeader);
  CheckLayout(kMessageHeaderSize, fields, DecodeIntoUsedHeader, EncodeMessageHeader);
}

TEST(RecordOffsetsTest, MessageHeaderChainsAndThreads) {
  using H = MessageHeader;
  // RecipientNext ends at byte 233 and NextRecord starts at 236. The two bytes between belong to
  // no row but must survive encoding.
  const std::vector<Field<H>> fields = {
      {"PrevNumber", 198, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.PrevNumber}; }},
      {"NextNumber", 202, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.NextNumber}; }},
      {"ThreadPrev", 206, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.ThreadPrev}; }},
      {"ThreadNext", 210, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.ThreadNext}; }},
      {"ThreadFirst", 214, Kind::kU32, 0,
       [](const H& h) -> Value { return int64_t{h.ThreadFirst}; }},
      {"ThreadLast", 218, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.ThreadLast}; }},
      {"ReplyTo", 222, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.ReplyTo}; }},
      {"RecipientPrev", 226, Kind::kU32, 0,
       [](const H& h) -> Value { return int64_t{h.RecipientPrev}; }},
      {"RecipientNext", 230, Kind::kU32, 0,
       [](const H& h) -> Value { return int64_t{h.RecipientNext}; }},
      {"NextRecord", 236, Kind::kU32, 0, [](const H& h) -> Value { return int64_t{h.NextRecord}; }},
      {"RecipientNextRecord", 240, Kind::kU32, 0,
       [](const H& h) -> Value { return int64_t{h.RecipientNextRecord}; }},
  };
  CheckLayout(
      kMessageHeaderSize, fields, [](Bytes b) { return DecodeMessageHeader(b); },
      EncodeMessageHeader);
  CheckLayout(kMessageHeaderSize, fields, DecodeIntoUsedHeader, EncodeMessageHeader);
}

TEST(RecordOffsetsTest, BaseHeader) {
  using B = BaseHeader;
  // Description occupies bytes 6 to 46, and the next row starts at 82. The bytes between are not
  // decoded into a listed field, so only the round trip shows that they are kept.
  const std::vector<Field<B>> fields = {
      {"AccessLevel", 0, Kind::kU16, 0, [](const B& b) -> Value { return int64_t{b.AccessLevel}; }},
      {"AccessFlags", 2, Kind::kU32, 0, [](const B& b) -> Value { return int64_t{b.AccessFlags}; }},
      {"Description", 6, Kind::kText, 40, [](const B& b) -> Value { return b.Description; }},
      {"Compress", 82, Kind::kU8, 0, [](const B& b) -> Value { return int64_t{b.Compress}; }},
      {"Count", 83, Kind::kU32, 0, [](const B& b) -> Value { return int64_t{b.Count}; }},
      {"HighestNumber", 87, Kind::kU32, 0,
       [](const B& b) -> Value { return int64_t{b.HighestNumber}; }},
      {"FirstNumber", 91, Kind::kU32, 0,
       [](const B& b) -> Value { return int64_t{b.FirstNumber}; }},
      {"LastNumber", 95, Kind::kU32, 0, [](const B& b) -> Value { return int64_t{b.LastNumber}; }},
      {"NetNode", 99, Kind::kU16, 0, [](const B& b) -> Value { return int64_t{b.NetNode}; }},
      {"NetNet", 101, Kind::kU16, 0, [](const B& b) -> Value { return int64_t{b.NetNet}; }},
      {"NetZone", 103, Kind::kU16, 0, [](const B& b) -> Value { return int64_t{b.NetZone}; }},
      {"PostFlags", 108, Kind::kU32, 0, [](const B& b) -> Value { return int64_t{b.PostFlags}; }},
  };
  CheckLayout(kBaseHeaderSize, fields, DecodeBaseHeader, EncodeBaseHeader);
}

TEST(RecordOffsetsTest, MemberRecord) {
  using M = MemberRecord;
  const std::vector<Field<M>> fields = {
      {"Status", 0, Kind::kU8, 0, [](const M& m) -> Value { return int64_t{m.Status}; }},
      {"Left", 1, Kind::kU32, 0, [](const M& m) -> Value { return int64_t{m.Left}; }},
      {"Right", 5, Kind::kU32, 0, [](const M& m) -> Value { return int64_t{m.Right}; }},
      {"Name", 17, Kind::kText, 25, [](const M& m) -> Value { return m.Name; }},
      // The two dates are three bytes each (year, month, day): read here as
      // their first two bytes, the third checked below.
      {"JoinDate", 43, Kind::kU16, 0,
       [](const M& m) -> Value { return int64_t{m.JoinDate[0] | (m.JoinDate[1] << 8)}; }},
      {"SecondDate", 46, Kind::kU16, 0,
       [](const M& m) -> Value { return int64_t{m.SecondDate[0] | (m.SecondDate[1] << 8)}; }},
      {"LastRead", 49, Kind::kU32, 0, [](const M& m) -> Value { return int64_t{m.LastRead}; }},
      {"FirstPersonal", 53, Kind::kU32, 0,
       [](const M& m) -> Value { return int64_t{m.FirstPersonal}; }},
      {"LastPersonal", 57, Kind::kU32, 0,
       [](const M& m) -> Value { return int64_t{m.LastPersonal}; }},
  };
  CheckLayout(kMemberRecordSize, fields, DecodeMemberRecord, EncodeMemberRecord);
  // The third byte of each date (the day).
  std::vector<uint8_t> r(kMemberRecordSize, 0);
  // Bytes 45 and 48 are the dates' starts, 43 and 46, plus two. Different days make exchanged
  // dates show up.
  r[45] = 31;
  r[48] = 17;
  const M m = DecodeMemberRecord(r);
  EXPECT_EQ(m.JoinDate[2], 31);
  EXPECT_EQ(m.SecondDate[2], 17);
}

TEST(RecordOffsetsTest, SubboardRecord) {
  using S = SubboardEntry;
  const std::vector<Field<S>> fields = {
      {"name", 17, Kind::kText, 8, [](const S& s) -> Value { return s.Name; }},
      {"directory", 26, Kind::kText, 40, [](const S& s) -> Value { return s.Directory; }},
      {"description", 67, Kind::kText, 40, [](const S& s) -> Value { return s.Description; }},
      {"accessLevel", 108, Kind::kU16, 0,
       [](const S& s) -> Value { return int64_t{s.AccessLevel}; }},
      {"accessFlags", 110, Kind::kU32, 0,
       [](const S& s) -> Value { return int64_t{s.AccessFlags}; }},
      {"postFlags", 141, Kind::kU32, 0, [](const S& s) -> Value { return int64_t{s.postFlags}; }},
  };
  // The entry keeps no copy of the record: the door encodes an entry over
  // the record it read, so the bytes it does not own come from there.
  std::vector<Value> values;
  // Lay depends only on its arguments, so this is the same record that CheckLayout builds for
  // itself. The values are needed here just to make the call.
  const std::vector<uint8_t> laid = Lay(kSubboardRecordDefaultSize, fields, values);
  CheckLayout(kSubboardRecordDefaultSize, fields, DecodeSubboardRecord,
              [&](const S& s, std::vector<uint8_t>& out) {
                // Replaces CheckLayout's zeros with the record as read. The comparison then shows
                // whether the encoder puts its values at the right offsets and leaves the other
                // bytes alone.
                out = laid;
                EncodeSubboardRecord(s, out);
              });
}

TEST(RecordOffsetsTest, UserRecord) {
  using U = UserRecord;
  // Name ends at byte 42 and the next row starts at 202; everything between must pass through
  // decode and encode unchanged, since it belongs to the BBS.
  const std::vector<Field<U>> fields = {
      {"Name", 17, Kind::kText, 25, [](const U& u) -> Value { return u.Name; }},
      {"AccessFlags", 202, Kind::kU32, 0,
       [](const U& u) -> Value { return int64_t{u.AccessFlags}; }},
      {"SecurityLevel", 206, Kind::kU16, 0,
       [](const U& u) -> Value { return int64_t{u.SecurityLevel}; }},
  };
  CheckLayout(kUserRecordBufferSize, fields, DecodeUserRecord, EncodeUserRecord);
}

TEST(RecordOffsetsTest, SystemConfig) {
  using C = SystemConfig;
  // These 16 rows are the most CheckLayout accepts, so a further field needs a second table.
  // Neighbouring single bytes are told apart by their row: offsets 689, 690 and 691 are rows 5, 6
  // and 7 and hold 0x16, 0x17 and 0x18.
  const std::vector<Field<C>> fields = {
      {"NodeNumber", 57, Kind::kU16, 0, [](const C& c) -> Value { return int64_t{c.NodeNumber}; }},
      {"NodeCount", 59, Kind::kU16, 0, [](const C& c) -> Value { return int64_t{c.NodeCount}; }},
      {"Version", 61, Kind::kU16, 0, [](const C& c) -> Value { return int64_t{c.Version}; }},
      {"DataDirectory", 155, Kind::kText, 60, [](const C& c) -> Value { return c.DataDirectory; }},
      {"CallerRecord", 616, Kind::kU32, 0,
       [](const C& c) -> Value { return int64_t{c.CallerRecord}; }},
      {"RemoteFlagA", 689, Kind::kU8, 0,
       [](const C& c) -> Value { return int64_t{c.RemoteFlagA}; }},
      {"RemoteFlagB", 690, Kind::kU8, 0,
       [](const C& c) -> Value { return int64_t{c.RemoteFlagB}; }},
      {"ConnectRateIndex", 691, Kind::kU8, 0,
       [](const C& c) -> Value { return int64_t{c.ConnectRateIndex}; }},
      {"CallerAnsi", 693, Kind::kU8, 0, [](const C& c) -> Value { return int64_t{c.CallerAnsi}; }},
      {"MinutesLeft", 695, Kind::kU16, 0,
       [](const C& c) -> Value { return int64_t{c.MinutesLeft}; }},
      {"ComPort", 709, Kind::kU8, 0, [](const C& c) -> Value { return int64_t{c.ComPort}; }},
      {"LinkParameter", 803, Kind::kU16, 0,
       [](const C& c) -> Value { return int64_t{c.LinkParameter}; }},
      {"LinkOption", 807, Kind::kU8, 0, [](const C& c) -> Value { return int64_t{c.LinkOption}; }},
      {"FixedRateCode", 808, Kind::kU8, 0,
       [](const C& c) -> Value { return int64_t{c.FixedRateCode}; }},
      {"DirectVideo", 810, Kind::kU8, 0,
       [](const C& c) -> Value { return int64_t{c.DirectVideo}; }},
      {"TimingMethod", 816, Kind::kU8, 0,
       [](const C& c) -> Value { return int64_t{c.TimingMethod}; }},
  };
  CheckLayout(kSystemConfigSize, fields, DecodeSystemConfig, EncodeSystemConfig);
}

}  // namespace
}  // namespace owlgate
