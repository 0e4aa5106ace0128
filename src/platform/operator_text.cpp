/*
 * Walks the line once, taking at each step one ASCII byte, one whole UTF-8 sequence or one code
 * page 437 byte. UTF-8 is tried first, so high bytes that happen to form a valid sequence come out
 * as that one character.
 */
#include "platform/operator_text.h"

#include <cstdint>

#include "platform/console.h"

namespace owlgate::platform {
namespace {

// Length of the well-formed UTF-8 sequence at `s[i]`, or 0; `c1` tells
// whether its code point is a C1 control (80h-9Fh, CSI 9Bh among them).
size_t Utf8Length(std::string_view s, size_t i, bool& c1) {
  c1 = false;
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  size_t n = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the line is refused here, before byte() could read past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Smallest code point per length: E0 80 9B decodes to 1Bh, below 800h, so this overlong ESC is
  // refused.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  c1 = cp <= 0x9F;
  return n;
}

}  // namespace

std::string PrintableOperatorText(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size();) {
    const auto b = static_cast<uint8_t>(line[i]);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++i;
    } else if (b < 0x80) {
      out.push_back('?');
      ++i;
    } else if (bool c1 = false; const size_t n = Utf8Length(line, i, c1)) {
      if (c1) {
        out.push_back('?');
      } else {
        out.append(line.substr(i, n));
      }
      i += n;
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
      // Only one byte is consumed, so the next may still start a valid sequence.
      ++i;
    }
  }
  return out;
}

}  // namespace owlgate::platform
