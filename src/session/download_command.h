// The main menu's D: one download for one caller.
#ifndef OWLGATE_SESSION_DOWNLOAD_COMMAND_H_
#define OWLGATE_SESSION_DOWNLOAD_COMMAND_H_

#include "bbsdata/user_file.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"

namespace owlgate {

// Makes the download (download/download_cycle.h) for `caller` over the
// BBS's files, with the caller's `settings` and subboard `table`, in the
// work directory of Config(), of the format the caller's PacketType
// chooses; then the new-mail scan and the mail command prompt, which
// builds, compresses and sends the packet and moves the lastread pointers.
// Returns with the caller's last screen shown (the menu is not redrawn);
// on the log-off paths the door ends instead.
void DownloadMail(const UserRecord& caller, UserSettings& settings, SubboardTable& table);

}  // namespace owlgate

#endif  // OWLGATE_SESSION_DOWNLOAD_COMMAND_H_
