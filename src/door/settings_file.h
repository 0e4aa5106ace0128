// OWLGATE.USR: finding, creating and writing back the caller's record.
#ifndef OWLGATE_DOOR_SETTINGS_FILE_H_
#define OWLGATE_DOOR_SETTINGS_FILE_H_

#include <string_view>

namespace owlgate {

// Finds the caller's record in OWLGATE.USR (current directory; the name is
// matched exactly, case-sensitively, after cutting it to 25 characters) or
// appends a new one built from Config()'s new-caller defaults, and makes it
// Settings(). The find-or-append runs under a region lock, so two nodes
// never give two callers the same record. A failure once the file is open
// ends the run through the run-time's I/O error stop.
void LoadUserSettings(std::string_view caller_name);
// Writes Settings() back at its record position. When OWLGATE.USR cannot be
// opened the change is silently kept for this run only.
void SaveUserSettings();

}  // namespace owlgate

#endif  // OWLGATE_DOOR_SETTINGS_FILE_H_
