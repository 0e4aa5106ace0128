/*
 * Cuts reply bytes into lines one at a time, keeping the unfinished line and its column between
 * calls so that chunk borders leave no trace in the result.
 */
#include "upload/qwk_reflow.h"

#include "packet/qwk_block.h"

namespace owlgate {

void QwkLineBuilder::Feed(uint8_t b) {
  if (full()) return;
  ++column_;
  // column_ starts at 1 and is raised first, so the 74th byte brings it to 75 and ends the line.
  if (column_ > kQwkReflowWidth || b == kQwkLineEnd) {
    if (b >= 0x20 && b != kQwkLineEnd) line_.push_back(static_cast<char>(b));
    lines_.push_back(std::move(line_));
    line_.clear();
    column_ = 1;
  } else if (b >= 0x20) {
    line_.push_back(static_cast<char>(b));
  }
}

std::vector<std::string> QwkLineBuilder::Finish() {
  if (!line_.empty() && !full()) lines_.push_back(std::move(line_));
  line_.clear();
  column_ = 1;
  return std::move(lines_);
}

size_t QwkTextEnd(Bytes text) {
  size_t end = text.size();
  while (end > 0 && IsQwkPadding(text[end - 1])) --end;
  return end;
}

std::vector<std::string> ReflowQwkText(Bytes text, size_t max_lines) {
  QwkLineBuilder builder(max_lines);
  builder.Feed(text.first(QwkTextEnd(text)));
  return builder.Finish();
}

}  // namespace owlgate
