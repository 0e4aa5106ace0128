/*
 * Tries the pool's nodes in ascending order until one claim file can be locked. ClaimFreeNode
 * reuses a single NodeClaim, and TryClaim drops whatever it held first, so one claim never covers
 * two nodes. A lock violation moves the search on; other errors end it.
 */
#include "launcher/node_pool.h"

#include "bbsdata/system_config.h"
#include "platform/dos_error.h"

namespace owlgate::launcher {

std::string NodeDirectory(const std::string& pattern, int node) {
  std::string out;
  const std::string number = std::to_string(node);
  for (size_t i = 0; i < pattern.size(); ++i) {
    // At the pattern's last character compare sees just that one, so a lone "%" there is copied.
    // "NODE%N" with node 12 gives "NODE12".
    if (pattern.compare(i, 2, "%N") == 0) {
      out += number;
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

int NodeClaim::TryClaim(int node, const std::string& node_dir) {
  Release();
  name_ = AddTrailingBackslash(node_dir) + kNodeClaimFile;
  int e = file_.Open(name_);
  if (e == platform::kDosFileNotFound) {
    e = file_.CreateNew(name_);
    // Another launcher made it between the two calls.
    if (e == platform::kDosFileExists) e = file_.Open(name_);
  }
  if (e == platform::kDosOk) e = file_.Lock(0, 1);
  if (e != platform::kDosOk) {
    // name_ outlives the close: ClaimFreeNode reads it afterwards to fill failed_file.
    file_.Close();
    return e;
  }
  node_ = node;
  return platform::kDosOk;
}

void NodeClaim::Release() {
  // Closing the last descriptor of the open file gives the lock back.
  file_.Close();
  node_ = 0;
}

int ClaimFreeNode(int first, int last, const std::string& pattern, NodeClaim& claim,
                  std::string& failed_file) {
  for (int n = first; n <= last; ++n) {
    const int e = claim.TryClaim(n, NodeDirectory(pattern, n));
    if (e == platform::kDosOk) return e;
    if (e != platform::kDosLockViolation) {
      failed_file = claim.file_name();
      return e;
    }
  }
  return platform::kDosLockViolation;
}

}  // namespace owlgate::launcher
