// This node's own work area: where its packets are built, compressed, sent,
// received, unpacked and cleaned up, so that nodes running the door at the
// same time in one door directory never meet in each other's files.
//
// The area is the configured WorkDir followed by NODE<n> (n the node number
// of this node's CONFIG.SL2) and a separator of the kind WorkDir ends with,
// e.g. WORK\ on node 2 gives WORK\NODE2\. From start-up on, Config().WorkDir
// names this area, so every step that fills, reads or empties the work
// directory (the packet writers, the reader-file copies, %F %S %D, the
// clean-up masks, the unpacked replies) stays inside it.
//
// A reply packet is received into ReceiveDirectory(), a subdirectory of the
// area made fresh for each receive; nothing a caller sends lands anywhere
// else.
#ifndef OWLGATE_DOOR_NODE_AREA_H_
#define OWLGATE_DOOR_NODE_AREA_H_

#include <string>
#include <string_view>

namespace owlgate {

// `work_dir` + "NODE<n>" + separator ('/' when `work_dir` ends with one,
// else '\'). An empty `work_dir` (the current directory) gives "NODE<n>\".
std::string NodeWorkArea(std::string_view work_dir, int node_number);

// Start-up, after CONFIG.OWG and CONFIG.SL2 are read and WorkDir was found
// usable: Config().WorkDir becomes this node's area, which is created when
// missing. An area that cannot be made is left to the first step that
// writes there, which reports it as any file error.
void UseNodeWorkArea();

// Config().WorkDir + ReceiveDirectoryName() + the same separator.
std::string ReceiveDirectory();
// "RECEIVE": the receive directory's name inside the area.
const char* ReceiveDirectoryName();

}  // namespace owlgate

#endif  // OWLGATE_DOOR_NODE_AREA_H_
