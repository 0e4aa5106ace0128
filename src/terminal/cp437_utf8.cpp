/*
 * Converts text between CP437 and UTF-8 one character at a time, keeping no state between calls.
 * Towards UTF-8, a high byte is looked up in the platform's table and encoded; on the way back the
 * lead byte gives the length, the sequence is decoded to a code point, and that same table is
 * searched backwards for the byte.
 */
#include "terminal/cp437_utf8.h"

#include <array>

#include "platform/console.h"

namespace owlgate {

std::string Cp437ByteToUtf8(uint8_t ch) {
  std::string out;
  platform::AppendUtf8(out, ch < 0x80 ? ch : platform::Cp437ToUnicode(ch));
  return out;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const uint8_t b = static_cast<uint8_t>(c);
    platform::AppendUtf8(out, b < 0x80 ? b : platform::Cp437ToUnicode(b));
  }
  return out;
}

// Tries the 128 high bytes in turn; the result is an int so that -1 stays distinct from byte FFh.
int UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int b = 0x80; b <= 0xFF; ++b)
    if (platform::Cp437ToUnicode(static_cast<uint8_t>(b)) == cp) return b;
  return -1;
}

size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool DecodeUtf8(std::string_view s, char32_t& cp) {
  const size_t n = s.empty() ? 0 : Utf8SequenceLength(static_cast<uint8_t>(s[0]));
  if (n == 0 || s.size() != n) return false;
  static constexpr std::array<uint8_t, 5> kLeadMask = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The smallest code point that needs n bytes: E0 80 80 decodes to 0, below 800h, and is refused
  // as overlong.
  static constexpr std::array<char32_t, 5> kLowest = {0, 0, 0x80, 0x800, 0x10000};
  cp = static_cast<uint8_t>(s[0]) & kLeadMask[n];
  for (size_t i = 1; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp >= kLowest[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

bool Utf8ToCp437(std::string_view utf8, std::string& out, std::string* bad) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t n = Utf8SequenceLength(static_cast<uint8_t>(utf8[i]));
    char32_t cp = 0;
    // A byte that cannot lead is reported alone; a sequence cut off by the end of the text comes
    // out short, and DecodeUtf8 refuses it by its size.
    const std::string_view seq = utf8.substr(i, n == 0 ? 1 : n);
    if (n == 0 || !DecodeUtf8(seq, cp)) {
      if (bad != nullptr) *bad = std::string(seq);
      return false;
    }
    const int b = UnicodeToCp437(cp);
    if (b < 0) {
      if (bad != nullptr) *bad = std::string(seq);
      return false;
    }
    out.push_back(static_cast<char>(b));
    i += n;
  }
  return true;
}

}  // namespace owlgate
