/*
 * Compares two texts byte by byte through UpperChar; texts of different lengths are unequal at
 * once.
 */
#include "upload/reply_text.h"

#include "common/text.h"

namespace owlgate {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

}  // namespace owlgate
