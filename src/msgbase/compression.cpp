#include "msgbase/compression.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace owlgate {
namespace {

constexpr unsigned char kRunMarker = 1;
constexpr unsigned char kFlagFolded = 2;
constexpr unsigned char kFlagGroups = 4;
constexpr size_t kMinRun = 4;

// Code -> group; codes 0..2, 13 and 26 have none. Case-sensitive ("CR" is
// the two capitals).
constexpr std::array<const char*, 32> kDigramTable = {
    "",   "",   "",   "th", "he", "in", "es",  "re",  "an",  "te", "er",
    "or", "to", "",   "le", "CR", "se", "ou",  "at",  "is",  "nd", "il",
    "en", "co", "ed", "ti", "",   "it", "the", "you", "and", "ing"};

constexpr bool IsGroupCode(unsigned char c) { return c >= 3 && c <= 31 && c != 13 && c != 26; }

// What ExpandLine writes for each stored byte in one pass, so the pass
// copies a few bytes per input byte without branching: up to three bytes
// (the rest of `text` is not used) and how many count.
struct Expansion {
  char Text[3];
  uint8_t Length;
};
using ExpansionTable = std::array<Expansion, 256>;

// Spaces folded: a byte above 127 is a space and the byte less 128.
constexpr ExpansionTable kUnfold = [] {
  ExpansionTable t{};
  for (int c = 0; c < 256; ++c) {
    if (c > 127)
      t[c] = {{' ', static_cast<char>(c - 128), 0}, 2};
    else
      t[c] = {{static_cast<char>(c), 0, 0}, 1};
  }
  return t;
}();

// Groups substituted: a group code is its letters (digram table).
constexpr ExpansionTable kUngroup = [] {
  ExpansionTable t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = {{static_cast<char>(c), 0, 0}, 1};
    if (!IsGroupCode(static_cast<unsigned char>(c))) continue;
    const char* g = kDigramTable[c];
    uint8_t n = 0;
    while (g[n] != 0) {
      t[c].Text[n] = g[n];
      ++n;
    }
    t[c].Length = n;
  }
  return t;
}();

// Both at once, for a line folded and grouped: a byte above 127 is a
// space and the letters of the byte less 128, any other byte its letters.
struct FoldedGroup {
  char Text[4];
  uint8_t Length;
};
constexpr std::array<FoldedGroup, 256> kUnfoldUngroup = [] {
  std::array<FoldedGroup, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int stored = c > 127 ? c - 128 : c;
    uint8_t n = 0;
    if (c > 127) t[c].Text[n++] = ' ';
    for (uint8_t i = 0; i < kUngroup[stored].Length; ++i) t[c].Text[n++] = kUngroup[stored].Text[i];
    t[c].Length = n;
  }
  return t;
}();

unsigned char Byte(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

void SubstituteGroups(std::string& s, unsigned char& flags) {
  for (int code = 31; code >= 3; --code) {
    if (!IsGroupCode(static_cast<unsigned char>(code))) continue;
    const std::string_view group = kDigramTable[code];
    for (size_t at = s.find(group); at != std::string::npos; at = s.find(group)) {
      s.replace(at, group.size(), 1, static_cast<char>(code));
      flags = kFlagGroups;
    }
  }
}

// Positions are 0-based here; a run may start only where at least 4 more
// bytes follow the first (p <= length - 5 in 0-based terms), so a run of 4
// that ends the line is left alone.
void CodeRuns(std::string& s) {
  size_t p = 0;
  while (s.size() >= kMinRun + 1 && p + kMinRun + 1 <= s.size()) {
    const char c = s[p];
    if (s[p + 1] == c && s[p + 2] == c && s[p + 3] == c) {
      size_t len = kMinRun;
      while (p + len < s.size() && s[p + len] == c && len < 255) ++len;
      const char count = static_cast<char>(len == 13 ? 0 : len);
      s.replace(p, len, {static_cast<char>(kRunMarker), count, c});
      p += 3;
    } else {
      ++p;
    }
  }
}

void FoldSpaces(std::string& s, unsigned char& flags) {
  for (size_t i = 0; i < s.size(); ++i)
    if (Byte(s, i) > 127) return;
  std::string out;
  out.reserve(s.size());
  bool folded = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ' && i + 1 < s.size()) {
      // The next byte is at most 127 (checked above), so +128 stays a byte.
      s[i + 1] = static_cast<char>(Byte(s, i + 1) + 128);
      folded = true;
      continue;
    }
    out.push_back(s[i]);
  }
  if (folded) {
    s.swap(out);
    flags |= kFlagFolded;
  }
}

}  // namespace

void CompressLine(std::string& s) {
  bool controls = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = Byte(s, i);
    if (IsGroupCode(c)) controls = true;
  }
  unsigned char flags = 0;
  if (!controls) SubstituteGroups(s, flags);
  CodeRuns(s);
  FoldSpaces(s, flags);
  if (flags != 0) s.insert(s.begin(), static_cast<char>(flags));
}

namespace {

// Room for a line of 255 bytes and one whole FoldedGroup written at 254.
using ExpandBuffer = std::array<char, kMaxStoredLineLength + 4>;

// Stored line `s` restored: `s` itself when it is plain and at most 255
// bytes (nothing to copy), otherwise the result built in `out` or
// `spare`.
std::string_view Expand(std::string_view s, ExpandBuffer& out, ExpandBuffer& spare) {
  unsigned char flags = 0;
  if (!s.empty() && static_cast<unsigned char>(s[0]) >= 2 &&
      static_cast<unsigned char>(s[0]) <= 6) {
    flags = static_cast<unsigned char>(s[0]);
    s.remove_prefix(1);
  }
  // Each pass writes the buffer the line is not in.
  const auto other = [&](std::string_view line) {
    return line.data() == out.data() ? spare.data() : out.data();
  };
  // Folded and grouped, and no run marker after unfolding (a stored 01h,
  // or 81h, which unfolds to a space and 01h), with the unfolded line
  // within 255 bytes: the two table passes are done in one. Each pass
  // keeps the first 255 bytes of its expansions in turn, so one pass
  // through both tables keeps the same bytes (the run pass would copy the
  // line unchanged).
  if ((flags & kFlagFolded) && (flags & kFlagGroups) && s.size() <= kMaxStoredLineLength &&
      s.find(static_cast<char>(kRunMarker)) == s.npos &&
      s.find(static_cast<char>(kRunMarker + 128)) == s.npos) {
    size_t unfolded = s.size();
    for (char c : s) unfolded += static_cast<unsigned char>(c) > 127;
    if (unfolded <= kMaxStoredLineLength) {
      char* o = out.data();
      size_t n = 0;
      for (size_t i = 0; i < s.size() && n < kMaxStoredLineLength; ++i) {
        const FoldedGroup& e = kUnfoldUngroup[static_cast<unsigned char>(s[i])];
        std::memcpy(o + n, e.Text, sizeof e.Text);
        n += e.Length;
      }
      return std::string_view(o, std::min(n, kMaxStoredLineLength));
    }
  }
  if (flags & kFlagFolded) {
    char* o = other(s);
    size_t n = 0;
    // A byte that followed a space may land one past 255; it is cut.
    for (size_t i = 0; i < s.size() && n < kMaxStoredLineLength; ++i) {
      const Expansion& e = kUnfold[static_cast<unsigned char>(s[i])];
      std::memcpy(o + n, e.Text, sizeof e.Text);
      n += e.Length;
    }
    s = std::string_view(o, std::min(n, kMaxStoredLineLength));
  }
  // Runs. The scan goes on after each inserted run, so a repeated byte 1
  // (only in damaged or foreign text) is never taken for a new marker; a
  // marker without its two bytes at the end of the line stays as it is. A
  // line of at most 255 bytes without a marker (a plain stored line above
  // all) comes through unchanged, so it is not copied.
  if (s.size() > kMaxStoredLineLength || s.find(static_cast<char>(kRunMarker)) != s.npos) {
    char* o = other(s);
    size_t n = 0;
    for (size_t i = 0; i < s.size() && n < kMaxStoredLineLength; ++i) {
      if (static_cast<unsigned char>(s[i]) == kRunMarker && i + 2 < s.size()) {
        size_t count = static_cast<unsigned char>(s[i + 1]);
        if (count == 0) count = 13;
        if (count > kMaxStoredLineLength - n) count = kMaxStoredLineLength - n;
        std::memset(o + n, s[i + 2], count);
        n += count;
        i += 2;
      } else {
        o[n++] = s[i];
      }
    }
    s = std::string_view(o, n);
  }
  if (flags & kFlagGroups) {
    char* o = other(s);
    size_t n = 0;
    for (size_t i = 0; i < s.size() && n < kMaxStoredLineLength; ++i) {
      const Expansion& e = kUngroup[static_cast<unsigned char>(s[i])];
      std::memcpy(o + n, e.Text, sizeof e.Text);
      n += e.Length;
    }
    s = std::string_view(o, std::min(n, kMaxStoredLineLength));
  }
  return s;
}

}  // namespace

void ExpandLine(std::string& s) {
  // Built on the stack and copied back into the line, which keeps its
  // buffer: expanding allocates nothing once the line has grown to 255
  // bytes.
  ExpandBuffer out;
  ExpandBuffer spare;
  const std::string_view expanded = Expand(s, out, spare);
  if (expanded.data() != s.data() || expanded.size() != s.size()) s.assign(expanded);
}

void AppendExpandedLine(std::string_view stored, std::string& out) {
  ExpandBuffer buffer;
  ExpandBuffer spare;
  out.append(Expand(stored, buffer, spare));
}

}  // namespace owlgate
