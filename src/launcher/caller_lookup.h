// Who the caller is: the BBS name the sysop configured (directly, or
// through the account the launcher runs as) and its USER.SL2 record.
#ifndef OWLGATE_LAUNCHER_CALLER_LOOKUP_H_
#define OWLGATE_LAUNCHER_CALLER_LOOKUP_H_

#include <cstdint>
#include <string>

namespace owlgate::launcher {

// The BBS name the map file `map_text` gives `account`. Lines are
// "account = BBS name"; blanks around both are dropped, blank lines and
// lines starting with "#" are skipped, the first line naming the account
// wins. "" when no line names it.
std::string MappedBbsName(const std::string& map_text, const std::string& account);

struct FoundUser {
  int32_t Record = 0;  // 0: no such user
  std::string Name;    // as USER.SL2 holds it
};

// The first record of `user_file` (a DOS name; USER.SL2) in use whose name
// equals `name` letter case aside. False with `error` (naming the file, its
// host path and why) when the file cannot be opened or read as a user file.
bool FindUserRecord(const std::string& user_file, const std::string& name, FoundUser& found,
                    std::string& error);

}  // namespace owlgate::launcher

#endif  // OWLGATE_LAUNCHER_CALLER_LOOKUP_H_
