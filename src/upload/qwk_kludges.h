// Header lines at the very start of a QWK reply's text, which carry what the
// 25-character header fields cannot hold (offline readers write a
// "Subject:" line for a long subject, in plain QWK packets too):
//
//   Subject: <text>   From: <name>   To: <name>
//
// Each is one line ended by E3h, the keyword in any letter case, blanks
// after the colon skipped, the value up to the line end (trailing blanks
// dropped) and at most kQwkKludgeValueMax characters; bytes below 20h are
// not part of a line, as in the text. They come in any order; the first line
// that is none of them ends them, and an empty line right after them is
// taken off with them. A line whose value is longer than the limit, or that
// runs past the bytes looked at, is text, and so is everything after it.
// A keyword given twice: the later line holds.
#ifndef OWLGATE_UPLOAD_QWK_KLUDGES_H_
#define OWLGATE_UPLOAD_QWK_KLUDGES_H_

#include <cstddef>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kQwkKludgeValueMax = 71;
// Bytes of a reply's text looked at for these lines: enough for the three of
// them with their longest values, line-end bytes and the empty line.
inline constexpr size_t kQwkKludgeScanBytes = 512;

struct QwkKludges {
  // Values as written (case kept, not yet cut to the base's fields); an
  // empty value takes the line off but replaces nothing.
  std::optional<std::string> Subject;
  std::optional<std::string> From;
  std::optional<std::string> To;
  // Bytes at the start of the text that the lines took; the text proper
  // starts after them.
  size_t Consumed = 0;
};

// Reads the lines from the first bytes of a reply's text (any length; only
// the first kQwkKludgeScanBytes are looked at).
QwkKludges TakeQwkKludges(Bytes text);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_QWK_KLUDGES_H_
