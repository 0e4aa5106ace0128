// The 128-byte QWK message block (MESSAGES.DAT of a packet, <id>.MSG of a
// reply packet) and the index record of the .NDX files.
//
// Header block, as this door writes it (every byte not listed is 0):
//    0   1  status            '-' (2Dh)
//    1   7  message number    decimal, left-aligned, blank-filled, cut to 7
//    8   8  date              MM-DD-YY the message was written (its header)
//   16   5  time              HH:MM the message was written
//   21  25  To                blank-filled, then upper-cased (a-z only)
//   46  25  From              likewise
//   71  25  Subject           likewise (the true names and subject travel
//                             in the text, see QwkHeaderLines)
//   96  12  password          blanks
//  108   8  reference number  number of the message this one replies to
//                             (same conference), decimal, blank-filled;
//                             blanks when there is none
//  116   6  block count       header included, decimal, blank-filled
//  122   1  active flag       E1h
//  123   2  conference        16-bit little-endian (readers take it as a
//                             number; the 8-bit conference, high byte 0)
//  125   3  logical number, network tag: zero
//
// Text blocks: each line's characters followed by E3h, laid end to end and
// zero-filled at the end of the last block; ceil(n / 128) blocks for n text
// bytes (none for a message with no lines).
#ifndef OWLGATE_PACKET_QWK_BLOCK_H_
#define OWLGATE_PACKET_QWK_BLOCK_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kQwkBlockSize = 128;
inline constexpr uint8_t kQwkLineEnd = 0xE3;
inline constexpr uint8_t kQwkActive = 0xE1;

inline constexpr size_t kQwkStatusOffset = 0;
inline constexpr size_t kQwkNumberOffset = 1;
inline constexpr size_t kQwkNumberSize = 7;
inline constexpr size_t kQwkDateOffset = 8;
inline constexpr size_t kQwkDateSize = 8;
inline constexpr size_t kQwkTimeOffset = 16;
inline constexpr size_t kQwkTimeSize = 5;
inline constexpr size_t kQwkToOffset = 21;
inline constexpr size_t kQwkFromOffset = 46;
inline constexpr size_t kQwkSubjectOffset = 71;
inline constexpr size_t kQwkNameSize = 25;  // To, From and Subject
inline constexpr size_t kQwkPasswordOffset = 96;
inline constexpr size_t kQwkPasswordSize = 12;
inline constexpr size_t kQwkReferenceOffset = 108;
inline constexpr size_t kQwkReferenceSize = 8;
inline constexpr size_t kQwkBlockCountOffset = 116;
inline constexpr size_t kQwkBlockCountSize = 6;
inline constexpr size_t kQwkActiveOffset = 122;
inline constexpr size_t kQwkConferenceOffset = 123;

using QwkBlock = std::array<uint8_t, kQwkBlockSize>;

inline constexpr std::string_view kQwkBanner =
    "Produced by Owlgate (QWK Mode) Offline Mail Engine v1.00";

struct QwkHeaderFields {
  int32_t Number = 0;
  std::string Date;  // "MM-DD-YY"
  std::string Time;  // "HH:MM"
  std::string To;
  std::string From;
  std::string Subject;
  int32_t Reference = 0;  // number of the message replied to; 0 = none
  int32_t BlockCount = 1;
  uint8_t Conference = 0;
};

// The banner block: kQwkBanner from offset 0, zero bytes after it.
QwkBlock QwkBannerBlock();
// REQUIRES block.size() >= kQwkBlockSize.
void EncodeQwkHeader(const QwkHeaderFields& fields, MutableBytes block);

// Whether a 25-character, upper-cased header field shows `value` as it is
// (it fits, and holds no letter a to z).
bool QwkFieldShowsTruly(std::string_view value);

// The lines that open a message's text when the header fields do not show
// its From, To or subject truly (lower-case letters, a subject longer than
// 25): "From: <From>", "To: <To>" (when it has one), "Subject: <subject>",
// then one empty line. Readers of the extended format (TOREADER.EXT) take
// them as the message's names and subject, others show them as text; the
// reply import reads them back (upload/qwk_kludges.h). None when the
// header shows all three truly.
std::vector<std::string> QwkHeaderLines(const std::string& from, const std::string& to,
                                        const std::string& subject);

// Text bytes of a message's lines (line + E3h each) and its block counts.
size_t QwkTextBytes(const std::vector<std::string>& lines);
// 1 + ceil(QwkTextBytes / 128).
int32_t QwkBlockCount(const std::vector<std::string>& lines);
// The same for `text_bytes` bytes of text.
int32_t QwkBlockCount(size_t text_bytes);
// The text blocks, zero-filled at the end (empty when there are no lines).
std::vector<uint8_t> EncodeQwkText(const std::vector<std::string>& lines);
// The same into `out`, which holds exactly QwkBlockCount(lines) - 1 blocks.
void EncodeQwkText(const std::vector<std::string>& lines, MutableBytes out);

// Microsoft Binary Format single of v (the .NDX block numbers).
std::array<uint8_t, 4> MbfSingle(int32_t v);

// One 5-byte .NDX record: MbfSingle(header block number) then the conference.
inline constexpr size_t kQwkIndexRecordSize = 5;
std::array<uint8_t, kQwkIndexRecordSize> QwkIndexRecord(int32_t block_number, uint8_t conference);

}  // namespace owlgate

#endif  // OWLGATE_PACKET_QWK_BLOCK_H_
