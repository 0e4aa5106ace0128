// owlgate-bbs check: one line per violation, then the verdict, on standard
// output; exit code 1 when there is any violation. Usage and open errors go
// to standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "platform/console.h"
#include "sharedfile/file_locks.h"
#include "tools/bbs/bbs_tool.h"
#include "tools/bbs/check.h"

namespace owlgate::bbstool {
namespace {

// Opens the subboard file through a handle of its own but uses the user file that OpenBbsIn has
// already opened, so it must run after that call. The user file gets a free list check and no tree
// check.
void CheckBbsFiles(CheckReport& report) {
  SharedFile subs(DataDirectory() + "SUBBOARD.SL2");
  // Under each file's header lock, as the BBS changes them.
  if (OpenShared(subs) && LockHeader(subs)) {
    const std::vector<bool> free_records = CheckFreeList(subs, report);
    CheckTreeFile(subs, SubboardNameCompare, free_records, report);
    CloseShared(subs);
  } else {
    report.Add(subs.Path, FindingKind::kMissing, 0, "cannot be opened and locked");
    // This branch also covers a file that opened but could not be locked, so it has to close too.
    CloseShared(subs);
  }
  const HeaderLock users(UserFile());
  if (users.held()) CheckFreeList(UserFile(), report);
}

}  // namespace

int RunCheck(const std::vector<std::string>& words) {
  Arguments a;
  std::string error;
  // The flag count allows a single --repair or nothing. "--repair --fast" gives 2 against 1, and
  // "--fast" alone 1 against 0, so both print the usage.
  if (!ParseArguments(words, {}, a, error) || a.Positional.empty() ||
      a.Flags.size() != (a.Has("repair") ? 1u : 0u)) {
    platform::OperatorMessage("usage: owlgate-bbs check DIR [SUBBOARD ...] [--repair]");
    return 2;
  }
  if (!OpenBbsIn(a.Positional[0], error)) {
    platform::OperatorMessage("owlgate-bbs check: " + error);
    return 1;
  }
  CheckReport report;
  std::vector<SubboardEntry> boards;
  // DIR alone means every subboard plus the BBS's own files; named subboards limit the check to
  // their bases.
  if (a.Positional.size() == 1) {
    boards = SubboardList();
    CheckBbsFiles(report);
  } else {
    for (size_t i = 1; i < a.Positional.size(); ++i) {
      const SubboardEntry* e = LookUpSubboard(a.Positional[i]);
      // An unknown name counts as a violation, and the other names are still checked.
      if (e == nullptr)
        report.Add(DataDirectory() + "SUBBOARD.SL2", FindingKind::kMissing, 0,
                   "no subboard named " + a.Positional[i]);
      else
        boards.push_back(*e);
    }
  }
  for (const SubboardEntry& e : boards) CheckMessageBase(e.Directory, e.Name, report);
  // Printed before any repair, so the output shows the state as it was found.
  for (const Finding& f : report.findings())
    std::printf("%s: %s\n", f.File.c_str(), f.Text.c_str());
  if (a.Has("repair")) {
    // The null pointer keeps the second check to the named bases, matching the first. The code is
    // kept in a variable so that the BBS files stay open during the repair and are closed before
    // returning.
    const int code =
        RepairAndRecheck(boards, report, a.Positional.size() == 1 ? CheckBbsFiles : nullptr);
    CloseBbsFiles();
    return code;
  }
  CloseBbsFiles();
  if (!report.clean()) {
    std::printf("%zu violation(s) found\n", report.findings().size());
    return 1;
  }
  std::printf("No violations in %zu message base(s)%s\n", boards.size(),
              a.Positional.size() == 1 ? " and the BBS's tree files" : "");
  return 0;
}

}  // namespace owlgate::bbstool
