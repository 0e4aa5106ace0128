// owlgate-bbs init --node-dirs: the sample's nodes as a pool, each node n
// in NODE<n> with its own CONFIG.SL2 and caller, and the door directory
// holding none (the door there would read it before any node's).
#ifndef OWLGATE_TOOLS_BBS_INIT_NODE_DIRS_H_
#define OWLGATE_TOOLS_BBS_INIT_NODE_DIRS_H_

#include <string>

namespace owlgate::bbstool {

// Moves the CONFIG.SL2 of the current directory into NODE1 ... NODE<nodes>,
// node n's with node number n and sample user ((n - 1) mod users) + 1 as
// its caller, and gives each node directory the launcher's claim file, so
// that owlgate-node can use the pool at once and the sysop can hand the
// files (not the directories) to the account the launcher runs as. False
// after telling the operator what failed.
bool LayOutNodeDirectories(int nodes, int users);

// The lines that tell the sysop how to use the pool in `dir`.
std::string NodePoolHint(const std::string& dir, int nodes);

}  // namespace owlgate::bbstool

#endif  // OWLGATE_TOOLS_BBS_INIT_NODE_DIRS_H_
