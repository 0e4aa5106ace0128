/*
 * Turns a login account into a BBS name and a BBS name into a record number of the user file.
 * MappedBbsName searches map text already in memory, while FindUserRecord opens the shared file
 * and reads it record by record until a name matches.
 */
#include "launcher/caller_lookup.h"

#include <array>

#include "bbsdata/user_file.h"
#include "common/text.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "sharedfile/shared_file.h"

namespace owlgate::launcher {
namespace {

std::string Trimmed(std::string s) {
  TrimInPlace(s);
  return s;
}

}  // namespace

std::string MappedBbsName(const std::string& map_text, const std::string& account) {
  size_t pos = 0;
  while (pos < map_text.size()) {
    size_t end = map_text.find('\n', pos);
    if (end == std::string::npos) end = map_text.size();
    std::string line = map_text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    // The first line for the account decides, even if its name is empty. The account must match in
    // case, and the cut is at the first "=", so a BBS name may contain one.
    if (Trimmed(trimmed.substr(0, eq)) == account) return Trimmed(trimmed.substr(eq + 1));
  }
  return {};
}

// Returns false only when the file cannot be used. A name that is not found gives true with
// found.Record at 0, which the caller has to check.
bool FindUserRecord(const std::string& user_file, const std::string& name, FoundUser& found,
                    std::string& error) {
  found = FoundUser{};
  const std::string where = user_file + " (" + platform::HostPathForMessage(user_file) + ")";
  if (!platform::FileExists(user_file)) {
    error = where + ": cannot open the user file: file not found";
    return false;
  }
  SharedFile users(user_file);
  if (!OpenShared(users, kUserRecordBufferSize)) {
    error = where + ": cannot open the user file: it does not open, or its record size is 0 " +
            "or above " + std::to_string(kUserRecordBufferSize);
    return false;
  }
  const std::string wanted = UpperStr(name);
  const int32_t n = RecordCount(users);
  std::array<uint8_t, kUserRecordBufferSize> buffer{};
  for (int32_t r = 1; r <= n && found.Record == 0; ++r) {
    // Cleared each time so that no bytes of the previous record can be taken for this one's.
    buffer.fill(0);
    ReadRecord(users, r, buffer);
    // A free record may still hold an old name, so it is skipped before the name is looked at.
    if (buffer[0] == kRecordStatusFree) continue;
    const UserRecord u = DecodeUserRecord(buffer);
    if (u.Name.size() == wanted.size() && UpperStr(u.Name) == wanted) {
      found.Record = r;
      // Keeps the spelling stored in the file, which can differ in case from the name asked for.
      found.Name = u.Name;
    }
  }
  CloseShared(users);
  return true;
}

}  // namespace owlgate::launcher
