// OWLGATE.LOG, the door's activity log: CR LF terminated text lines in the
// current directory, opened, appended to and closed for each event, so no
// node holds it open. Nothing is written unless Config().LogEnabled.
//
// On a BBS of more than one node (BbsConfig().NodeCount > 1) every line,
// the three event lines below included, has the node-line form of
// LogNodeLine, so the lines of nodes sharing one log can be told apart; on
// a single node the event lines keep their plain form.
//
// A line that cannot be appended (full disk, I/O error, a log the door may
// not write) is lost and never ends the session; the operator gets one line
// on standard error the first time in a run.
#ifndef OWLGATE_DOOR_DOOR_LOG_H_
#define OWLGATE_DOOR_DOOR_LOG_H_

#include <cstdint>
#include <string_view>

namespace owlgate {

// "MM-DD-YYYY  HH:MM:SS  <caller> logged on." (start-up); with several
// nodes "MM-DD-YYYY  HH:MM:SS  Node <n>: <caller> logged on.".
void LogLoggedOn(std::string_view caller_name);
// 28 blanks and "Uploaded packet." (after a reply packet was imported);
// with several nodes the node-line form of "Uploaded packet.".
void LogUpload();
// 28 blanks and "Downloaded packet." (after a packet was sent); with
// several nodes the node-line form of "Downloaded packet.".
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
