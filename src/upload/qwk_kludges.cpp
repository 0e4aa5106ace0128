/*
 * Takes Subject, From and To lines off the start of a reply's text so their values can replace the
 * short header fields. TakeQwkKludges walks the text line by line, has ValueOf test each keyword,
 * and stops at the first line that is none of them. Consumed then tells the import where the
 * message text begins.
 */
#include "upload/qwk_kludges.h"

#include <algorithm>
#include <string_view>

#include "packet/qwk_block.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

// The value after `keyword` when `line` starts with it (letter case aside).
std::optional<std::string> ValueOf(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size() || !EqualsIgnoringCase(line.substr(0, keyword.size()), keyword))
    return std::nullopt;
  std::string_view value = line.substr(keyword.size());
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return std::string(value);
}

}  // namespace

QwkKludges TakeQwkKludges(Bytes text) {
  QwkKludges out;
  const Bytes scanned = text.first(std::min(text.size(), kQwkKludgeScanBytes));
  bool any = false;
  size_t pos = 0;
  while (pos < scanned.size()) {
    const auto end_it =
        std::find(scanned.begin() + static_cast<std::ptrdiff_t>(pos), scanned.end(), kQwkLineEnd);
    if (end_it == scanned.end()) break;  // no whole line left in view
    const size_t end = static_cast<size_t>(end_it - scanned.begin());
    std::string line;
    // A CR LF left after the previous line end is dropped here, so it can neither hide the next
    // keyword nor make an empty line look filled.
    for (size_t i = pos; i < end; ++i)
      if (scanned[i] >= 0x20) line.push_back(static_cast<char>(scanned[i]));

    std::optional<std::string>* field = nullptr;
    std::optional<std::string> value;
    if ((value = ValueOf(line, "Subject:"))) {
      field = &out.Subject;
    } else if ((value = ValueOf(line, "From:"))) {
      field = &out.From;
    } else if ((value = ValueOf(line, "To:"))) {
      field = &out.To;
    }
    if (field == nullptr || value->size() > kQwkKludgeValueMax) {
      // The empty line that closes the header lines goes with them.
      if (any && line.empty()) out.Consumed = end + 1;
      break;
    }
    // An empty value leaves an earlier one of the same keyword standing.
    if (!value->empty()) *field = std::move(*value);
    any = true;
    pos = end + 1;
    // For "Subject: Hi" at the start, the line end is at index 11 and this becomes 12.
    out.Consumed = pos;
  }
  return out;
}

}  // namespace owlgate
