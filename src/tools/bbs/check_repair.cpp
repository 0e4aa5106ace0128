// owlgate-bbs check --repair: mends what interrupted operations left in the
// message bases (base_repair.h), then checks again.
#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "msgbase/base_repair.h"
#include "tools/bbs/bbs_tool.h"
#include "tools/bbs/check.h"

namespace owlgate::bbstool {

// Repairs all the bases first and only then fills a fresh report, so what remains is found by
// checking again and not worked out from the repairs. A base that could not be locked does not
// stop the others, but it makes the result 1 even when the second check finds nothing.
// recheck_bbs_files may be null, and then only the message bases are checked again.
int RepairAndRecheck(const std::vector<SubboardEntry>& boards, const CheckReport& before,
                     void (*recheck_bbs_files)(CheckReport&)) {
  size_t repairs = 0;
  bool all_done = true;
  for (const SubboardEntry& e : boards) {
    const RepairResult r = RepairMessageBaseAt(e.Directory, e.Name);
    if (!r.Done) {
      all_done = false;
      std::printf("unrepaired: %s%s: the message base could not be opened and locked\n",
                  e.Directory.c_str(), e.Name.c_str());
    }
    for (const std::string& a : r.Actions) std::printf("repaired: %s\n", a.c_str());
    // Counts actions, not findings, so the three totals in the summary need not add up.
    repairs += r.Actions.size();
  }
  CheckReport after;
  if (recheck_bbs_files != nullptr) recheck_bbs_files(after);
  for (const SubboardEntry& e : boards) CheckMessageBase(e.Directory, e.Name, after);
  for (const Finding& f : after.findings())
    std::printf("unrepaired: %s: %s\n", f.File.c_str(), f.Text.c_str());
  std::printf("%zu violation(s) found, %zu repair(s) made, %zu violation(s) remain\n",
              before.findings().size(), repairs, after.findings().size());
  return after.clean() && all_done ? 0 : 1;
}

}  // namespace owlgate::bbstool
