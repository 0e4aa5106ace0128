/*
 * Appends lines to a bounded list, testing for room before copying.
 */
#include "msgbase/line_list.h"

namespace owlgate {

bool LineList::Append(std::string_view line) {
  if (Full()) return false;
  lines_.emplace_back(line.substr(0, kMaxLineLength));
  return true;
}

}  // namespace owlgate
