/*
 * Splits a one-node sample BBS into a pool of node directories: it reads the current directory's
 * CONFIG.SL2 once, writes a changed copy for each node, then deletes the original. File names are
 * relative, so the caller must already have entered the door's directory and written CONFIG.SL2
 * there. The hint text is built separately and touches no file.
 */
#include "tools/bbs/init_node_dirs.h"

#include "bbsdata/system_config.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace owlgate::bbstool {
namespace {

// The file owlgate-node locks to claim a node (launcher/node_pool.h).
constexpr char kNodeClaimFile[] = "OWLNODE.LCK";

bool Fail(const std::string& what) {
  platform::OperatorMessage("owlgate-bbs init: " + what);
  return false;
}

}  // namespace

bool LayOutNodeDirectories(int nodes, int users) {
  std::string bytes;
  if (platform::ReadWholeFile("CONFIG.SL2", bytes) != 0 || bytes.size() != kSystemConfigSize)
    return Fail("cannot read CONFIG.SL2 back");
  const SystemConfig node1 =
      DecodeSystemConfig(Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  for (int n = 1; n <= nodes; ++n) {
    const std::string dir = "NODE" + std::to_string(n);
    if (!platform::DirectoryExists(dir) && platform::MakeDirectory(dir) != 0)
      return Fail("cannot create " + dir);
    SystemConfig cfg = node1;
    cfg.NodeNumber = static_cast<uint16_t>(n);
    // Users are dealt out in turn: with 4 users, node 4 gets record 4 and node 5 gets (4 % 4) + 1
    // = 1 again. `users` must not be zero.
    cfg.CallerRecord = static_cast<int32_t>((n - 1) % users) + 1;
    if (WriteSystemConfigFile(dir + "\\CONFIG.SL2", cfg) != 0)
      return Fail("cannot write " + dir + "\\CONFIG.SL2");
    platform::DosFile claim;
    const int e = claim.CreateNew(dir + "\\" + kNodeClaimFile);
    // A claim file that is already there is kept and counts as success.
    if (e != platform::kDosOk && e != platform::kDosFileExists)
      return Fail("cannot create " + dir + "\\" + kNodeClaimFile);
  }
  // Comes last, so a failure in the loop leaves the original in place.
  if (platform::DeleteFile("CONFIG.SL2") != 0) return Fail("cannot remove CONFIG.SL2");
  return true;
}

std::string NodePoolHint(const std::string& dir, int nodes) {
  return "Nodes 1-" + std::to_string(nodes) + " are in " + dir + "/NODE1 ... NODE" +
         std::to_string(nodes) + "; run the door on node n with SLBBS=" + dir +
         "/NODE<n>,\nor let callers in with: owlgate-node --bbs " + dir + " --nodes 1-" +
         std::to_string(nodes) + " --user NAME\n";
}

}  // namespace owlgate::bbstool
