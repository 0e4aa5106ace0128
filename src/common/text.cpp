/*
 * Byte-wise string helpers that depend on no locale: case changes by comparing against the ASCII
 * ranges, so bytes of 0x80 and up pass through unchanged. Case conversion, equality and
 * capitalising rest on the two single-character functions, and trimming rests on Strip. FirstWord
 * returns a view into its argument, so that text must outlive the result.
 */
#include "common/text.h"

#include <algorithm>

namespace owlgate {
namespace {

char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

// The text is cut to width first, so the resize only adds fill: "abc" to width 5 with '.' gives
// "abc..", and "abcdef" gives "abcde".
std::string PadRight(std::string_view s, uint8_t width, char fill) {
  std::string out(s.substr(0, std::min<size_t>(s.size(), width)));
  out.resize(width, fill);
  return out;
}

// A text longer than the field keeps its first characters, not its last:
// numbers padded into a column are never longer than the column.
std::string PadLeft(std::string_view s, uint8_t width, char fill) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  std::string out(width - s.size(), fill);
  out.append(s);
  return out;
}

std::string LeftStr(std::string_view s, uint8_t count) {
  return std::string(s.substr(0, std::min<size_t>(s.size(), count)));
}

std::string UpperStr(std::string_view s) {
  std::string out(s);
  UpperInPlace(out);
  return out;
}

std::string LowerStr(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLower(c);
  return out;
}

// Only letters clear the capitalise-next mark and only blanks set it again,
// so digits and punctuation are transparent: "1st" becomes "1St".
std::string ProperStr(std::string_view s) {
  std::string out;
  ProperStr(s, out);
  return out;
}

// The mark starts set, so the first letter is capitalised wherever it stands: "o'NEIL smith"
// becomes "O'neil Smith".
void ProperStr(std::string_view s, std::string& out) {
  out.assign(s);
  bool capitalise = true;
  for (char& c : out) {
    c = ToLower(c);
    if (c >= 'a' && c <= 'z') {
      if (capitalise) {
        c = UpperChar(c);
        capitalise = false;
      }
    } else if (c == ' ' && !capitalise) {
      capitalise = true;
    }
  }
}

// In mode 'B' the second loop stops at begin, so a text made only of c comes out empty.
std::string Strip(char mode, char c, std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  switch (UpperChar(mode)) {
    case 'L':
      while (begin < end && s[begin] == c) ++begin;
      break;
    case 'R':
      while (end > begin && s[end - 1] == c) --end;
      break;
    case 'B':
      while (begin < end && s[begin] == c) ++begin;
      while (end > begin && s[end - 1] == c) --end;
      break;
    case 'A': {
      std::string out;
      for (char ch : s)
        if (ch != c) out.push_back(ch);
      return out;
    }
    // An unknown mode keeps the whole text.
    default:
      break;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string IntToStr(int32_t n) { return std::to_string(n); }

// The sign counts as a character, so -5 stays "-5".
std::string TwoDigits(int32_t v) {
  std::string s = std::to_string(v);
  return s.size() == 1 ? "0" + s : s;
}

// Blanks may lead, nothing may trail; the value wraps to its low 16 bits
// (unsigned arithmetic, so no digit count can overflow).
int16_t StrToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) return 0;
  uint16_t value = 0;
  for (; i < s.size(); ++i) {
    // One bad character makes the whole result 0: "12a" gives 0, not 12.
    if (!IsDigit(s[i])) return 0;
    // "40000" ends up as 40000 - 65536 = -25536.
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(s[i] - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

int16_t MinInt(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t MaxInt(int16_t a, int16_t b) { return a > b ? a : b; }

void UpperInPlace(std::string& s) {
  for (char& c : s) c = UpperChar(c);
}

// Strip builds its result as a separate string before the assignment, so s can be both source and
// target.
void TrimInPlace(std::string& s) { s = Strip('B', ' ', s); }

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view FirstWord(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  // With no blank or tab after the word, find_first_of gives npos and substr runs to the end.
  return text.substr(0, text.find_first_of(" \t"));
}

}  // namespace owlgate
