// OWLGATE.USR: finding, creating and writing back the caller's record.
#ifndef OWLGATE_DOOR_SETTINGS_FILE_H_
#define OWLGATE_DOOR_SETTINGS_FILE_H_

#include <string_view>

#include "door/user_settings.h"

namespace owlgate {

// Finds the caller's record in OWLGATE.USR (current directory; the name is
// matched exactly, case-sensitively, after cutting it to 25 characters) or
// appends a new one built from Config()'s new-caller defaults, and makes it
// Settings(). The find-or-append runs under a region lock, so two nodes
// never give two callers the same record. A read failure once the file is
// open ends the run through the run-time's I/O error stop; a new record
// that cannot be written is reported as SaveUserSettings reports it, and the
// file keeps only its whole records.
void LoadUserSettings(std::string_view caller_name);
// Writes `settings` back at its record position (Settings() without one).
// When OWLGATE.USR cannot be opened the change is silently kept for this
// run only. A write that fails (a full disk, an I/O error) is said to the
// caller in one line and to the operator and the log in one line naming
// the file; the record on disk stays the old one, whole (put back when the
// write failed part way), and the change holds for this run.
void SaveUserSettings(const UserSettings& settings);
void SaveUserSettings();

}  // namespace owlgate

#endif  // OWLGATE_DOOR_SETTINGS_FILE_H_
