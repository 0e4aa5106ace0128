// Reflowing the text blocks of a QWK reply into message lines.
//
// Byte E3h ends a line and is not stored; bytes below 20h (CR and LF among
// them) are dropped but still count towards the line width; every other
// byte, 80h..FFh included, is text. A line that reaches 74 bytes without an
// E3h is ended there (the 74th byte is kept when printable). The counter runs
// on across block boundaries.
//
// Offline readers fill the last block of a reply with blanks (or NULs) after
// its last line. That trailing run of blanks and NULs is padding and is
// dropped whatever its length (taken literally, 74 of them would make an
// extra line of blanks). Text after the last line end that is not padding is
// kept as the reply's last line, so a reader that does not end its last line
// with E3h loses nothing.
#ifndef OWLGATE_UPLOAD_QWK_REFLOW_H_
#define OWLGATE_UPLOAD_QWK_REFLOW_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace owlgate {

inline constexpr int kQwkReflowWidth = 74;

class QwkLineBuilder {
 public:
  // At most `max_lines` lines are produced; bytes after that are ignored.
  explicit QwkLineBuilder(size_t max_lines) : max_lines_(max_lines) {}

  void Feed(uint8_t b);
  void Feed(Bytes bytes) {
    for (uint8_t b : bytes) Feed(b);
  }
  bool full() const { return lines_.size() >= max_lines_; }
  // Ends the text: a non-empty unfinished line becomes the last line.
  std::vector<std::string> Finish();

 private:
  size_t max_lines_;
  std::vector<std::string> lines_;
  std::string line_;
  int column_ = 1;
};

inline bool IsQwkPadding(uint8_t b) { return b == ' ' || b == 0; }

// Length of `text` without its trailing run of padding bytes.
size_t QwkTextEnd(Bytes text);

// The lines of a whole reply text (padding dropped), at most `max_lines`.
std::vector<std::string> ReflowQwkText(Bytes text, size_t max_lines);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_QWK_REFLOW_H_
