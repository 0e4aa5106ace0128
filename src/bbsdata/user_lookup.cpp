/*
 * Scans the user file record by record and compares upper-cased names, stopping at the first
 * match.
 */
#include "bbsdata/user_lookup.h"

#include <array>

#include "bbsdata/user_file.h"
#include "common/text.h"

namespace owlgate {

std::string StoredUserName(std::string_view name) {
  if (name.empty() || !UserFile().Open) return {};
  const std::string wanted = UpperStr(name);
  // Counted once before the loop, so records appended during the scan are not visited.
  const int32_t n = RecordCount(UserFile());
  std::array<uint8_t, kUserRecordBufferSize> buffer{};
  for (int32_t r = 1; r <= n; ++r) {
    ReadUserRecord(buffer, r);
    if (buffer[0] == kRecordStatusFree) continue;
    const UserRecord u = DecodeUserRecord(buffer);
    if (u.Name.size() == wanted.size() && UpperStr(u.Name) == wanted) return u.Name;
  }
  return {};
}

}  // namespace owlgate
