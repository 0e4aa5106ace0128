// OWLGATE.LOG, the door's activity log: CR LF terminated text lines in the
// current directory, opened, appended to and closed for each event, so no
// node holds it open. Nothing is written unless Config().LogEnabled.
#ifndef OWLGATE_DOOR_DOOR_LOG_H_
#define OWLGATE_DOOR_DOOR_LOG_H_

#include <cstdint>
#include <string_view>

namespace owlgate {

// "MM-DD-YYYY  HH:MM:SS  <caller> logged on." (start-up).
void LogLoggedOn(std::string_view caller_name);
// 28 blanks and "Uploaded packet." (after a reply packet was received).
void LogUpload();
// 28 blanks and "Downloaded packet." (after a packet was sent).
void LogDownload();

// A line of the door's own, naming the node so that the lines of nodes
// sharing one log can be told apart:
//   "MM-DD-YYYY  HH:MM:SS  Node <n>: <text>"
// Bytes below 20h in `text` become "?", so a name taken from a caller or a
// file can neither split the line nor reach a terminal that shows the log.
// The first form names this node (BbsConfig().NodeNumber).
void LogNodeLine(std::string_view text);
void LogNodeLine(uint16_t node, std::string_view text);

}  // namespace owlgate

#endif  // OWLGATE_DOOR_DOOR_LOG_H_
