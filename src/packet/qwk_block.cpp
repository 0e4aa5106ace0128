#include "packet/qwk_block.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "common/text.h"

namespace owlgate {
namespace {

// Text `s` in a fixed field: its first `size` characters, blank-filled.
void PutBlankFilled(MutableBytes block, size_t offset, size_t size, std::string_view s) {
  const size_t n = std::min(size, s.size());
  if (n > 0) std::memcpy(block.data() + offset, s.data(), n);
  std::memset(block.data() + offset + n, ' ', size - n);
}

// UpperChar, here where the compiler can fold it into the loop below.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The same, upper-cased after the cut (a byte-for-byte mapping, so the same
// bytes as cutting the upper-cased text), without a copy of the text.
void PutUpperBlankFilled(MutableBytes block, size_t offset, size_t size, std::string_view s) {
  const size_t n = std::min(size, s.size());
  uint8_t* out = block.data() + offset;
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(AsciiUpper(s[i]));
  std::memset(out + n, ' ', size - n);
}

// Decimal digits of v into `out` (room for 20), returning the text; no
// allocation.
std::string_view Decimal(int64_t v, std::array<char, 24>& out) {
  const auto r = std::to_chars(out.data(), out.data() + out.size(), v);
  return std::string_view(out.data(), static_cast<size_t>(r.ptr - out.data()));
}

}  // namespace

QwkBlock QwkBannerBlock() {
  QwkBlock block{};
  std::copy(kQwkBanner.begin(), kQwkBanner.end(), block.begin());
  return block;
}

void EncodeQwkHeader(const QwkHeaderFields& f, MutableBytes block) {
  std::fill(block.begin(), block.begin() + kQwkBlockSize, uint8_t{0});
  block[kQwkStatusOffset] = '-';
  std::array<char, 24> digits;
  PutBlankFilled(block, kQwkNumberOffset, kQwkNumberSize, Decimal(f.Number, digits));
  PutBlankFilled(block, kQwkDateOffset, kQwkDateSize, f.Date);
  PutBlankFilled(block, kQwkTimeOffset, kQwkTimeSize, f.Time);
  // Padded first, then upper-cased, as the door always has; the names and
  // subject are cut to the field.
  PutUpperBlankFilled(block, kQwkToOffset, kQwkNameSize, f.To);
  PutUpperBlankFilled(block, kQwkFromOffset, kQwkNameSize, f.From);
  PutUpperBlankFilled(block, kQwkSubjectOffset, kQwkNameSize, f.Subject);
  PutBlankFilled(block, kQwkPasswordOffset, kQwkPasswordSize, "");
  PutBlankFilled(block, kQwkReferenceOffset, kQwkReferenceSize,
                 f.Reference > 0 ? Decimal(f.Reference, digits) : std::string_view());
  PutBlankFilled(block, kQwkBlockCountOffset, kQwkBlockCountSize, Decimal(f.BlockCount, digits));
  block[kQwkActiveOffset] = kQwkActive;
  PutU16(block, kQwkConferenceOffset, f.Conference);
}

bool QwkFieldShowsTruly(std::string_view value) {
  return value.size() <= kQwkNameSize &&
         std::none_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::vector<std::string> QwkHeaderLines(const std::string& from, const std::string& to,
                                        const std::string& subject) {
  if (QwkFieldShowsTruly(from) && QwkFieldShowsTruly(to) && QwkFieldShowsTruly(subject))
    return {};
  std::vector<std::string> lines;
  if (!from.empty()) lines.push_back("From: " + from);
  if (!to.empty()) lines.push_back("To: " + to);
  if (!subject.empty()) lines.push_back("Subject: " + subject);
  lines.emplace_back();
  return lines;
}

size_t QwkTextBytes(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const auto& line : lines) n += line.size() + 1;
  return n;
}

int32_t QwkBlockCount(const std::vector<std::string>& lines) {
  return QwkBlockCount(QwkTextBytes(lines));
}

int32_t QwkBlockCount(size_t text_bytes) {
  return static_cast<int32_t>(1 + (text_bytes + kQwkBlockSize - 1) / kQwkBlockSize);
}

std::vector<uint8_t> EncodeQwkText(const std::vector<std::string>& lines) {
  std::vector<uint8_t> out(static_cast<size_t>(QwkBlockCount(lines) - 1) * kQwkBlockSize);
  EncodeQwkText(lines, out);
  return out;
}

void EncodeQwkText(const std::vector<std::string>& lines, MutableBytes out) {
  size_t at = 0;
  for (const auto& line : lines) {
    std::copy(line.begin(), line.end(), out.begin() + static_cast<ptrdiff_t>(at));
    at += line.size();
    out[at++] = kQwkLineEnd;
  }
  std::fill(out.begin() + static_cast<ptrdiff_t>(at), out.end(), uint8_t{0});
}

std::array<uint8_t, 4> MbfSingle(int32_t v) {
  std::array<uint8_t, 4> out{};
  if (v == 0) return out;
  const bool negative = v < 0;
  const uint64_t m =
      negative ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
  const int top = std::bit_width(m) - 1;  // the leading 1 (m > 0)
  // The 23 fraction bits below the leading 1; bits below the 24 most
  // significant ones are dropped.
  const uint64_t rest = m - (uint64_t{1} << top);
  const uint32_t fraction =
      static_cast<uint32_t>(top <= 23 ? rest << (23 - top) : rest >> (top - 23));
  out[0] = static_cast<uint8_t>(fraction);
  out[1] = static_cast<uint8_t>(fraction >> 8);
  out[2] = static_cast<uint8_t>(((fraction >> 16) & 0x7F) | (negative ? 0x80 : 0));
  out[3] = static_cast<uint8_t>(top + 129);
  return out;
}

std::array<uint8_t, kQwkIndexRecordSize> QwkIndexRecord(int32_t block_number, uint8_t conference) {
  auto mbf = MbfSingle(block_number);
  return {mbf[0], mbf[1], mbf[2], mbf[3], conference};
}

}  // namespace owlgate
