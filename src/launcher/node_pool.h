// The pool of nodes set aside for the launcher, and the claim on one of
// them for the whole of a call.
//
// A node is claimed by a write lock on byte 0 of OWLNODE.LCK in the node's
// directory, taken without waiting. It is an open-file-description lock
// (platform::DosFile::Lock), so the kernel gives it back when the last
// descriptor of that open file closes: a launcher that crashes or is killed
// with SIGKILL leaves no stale "busy" behind. The door inherits the
// descriptor, so the node stays claimed as long as the door runs, even when
// its launcher is gone. Two launchers that start at the same moment try the
// nodes in the same order and the kernel grants each lock to one of them
// only, so they never take the same node.
#ifndef OWLGATE_LAUNCHER_NODE_POOL_H_
#define OWLGATE_LAUNCHER_NODE_POOL_H_

#include <string>

#include "platform/file.h"

namespace owlgate::launcher {

inline constexpr char kNodeClaimFile[] = "OWLNODE.LCK";

// The node's directory: `pattern` with every %N replaced by `node`.
std::string NodeDirectory(const std::string& pattern, int node);

class NodeClaim {
 public:
  // 0: node `node` (directory `node_dir`) is now ours; 33: another process
  // holds it; another DOS code: its claim file cannot be opened or created
  // for writing (2, 3, 5 ...) or the file system takes no locks (1).
  int TryClaim(int node, const std::string& node_dir);
  void Release();

  bool held() const { return node_ != 0; }
  int node() const { return node_; }
  // The claim's descriptor, for the door to inherit; -1 when none is held.
  int fd() const { return file_.is_open() ? file_.fd() : -1; }
  const std::string& file_name() const { return name_; }

 private:
  platform::DosFile file_;
  std::string name_;
  int node_ = 0;
};

// Claims the first free node of first..last (its directory from `pattern`).
// Returns 0 with `claim` held, 33 when every node is busy, or the first
// other error (then `failed_file` names the claim file that failed).
int ClaimFreeNode(int first, int last, const std::string& pattern, NodeClaim& claim,
                  std::string& failed_file);

}  // namespace owlgate::launcher

#endif  // OWLGATE_LAUNCHER_NODE_POOL_H_
