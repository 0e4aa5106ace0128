// OWLGATE.LOG, the door's activity log: CR LF terminated text lines in the
// current directory, opened, appended to and closed for each event, so no
// node holds it open. Nothing is written unless Config().LogEnabled.
#ifndef OWLGATE_SESSION_STATE_DOOR_LOG_H_
#define OWLGATE_SESSION_STATE_DOOR_LOG_H_

#include <string_view>

namespace owlgate {

// "MM-DD-YYYY  HH:MM:SS  <caller> logged on." (start-up).
void LogLoggedOn(std::string_view caller_name);
// 28 blanks and "Uploaded packet." (after a reply packet was received).
void LogUpload();
// 28 blanks and "Downloaded packet." (after a packet was sent).
void LogDownload();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_STATE_DOOR_LOG_H_
