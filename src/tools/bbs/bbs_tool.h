// owlgate-bbs: makes, inspects and checks the BBS data the door runs on,
// through the door's own data layer.
//
// DIR is always the directory the door runs in (where CONFIG.SL2 is): the
// tool changes into it, so relative directories in the BBS files count from
// there, and it takes the BBS's locks like any node (region locks are on
// when CONFIG.SL2 gives the system more than one node).
#ifndef OWLGATE_TOOLS_BBS_BBS_TOOL_H_
#define OWLGATE_TOOLS_BBS_BBS_TOOL_H_

#include <string>
#include <vector>

#include "msgbase/message_base.h"

namespace owlgate {
struct SubboardEntry;
}

namespace owlgate::bbstool {

// The subboard of that exact name, else of that name in upper case (as the
// BBS stores names); nullptr when there is none.
const SubboardEntry* LookUpSubboard(const std::string& name);

// Changes into `dir` and opens the BBS there the way the door does: the
// data layers started, CONFIG.SL2 and NODES.SL2 open, USER.SL2 open (when
// `users`), the subboard list loaded. False with a message in `error` when
// it cannot.
bool OpenBbsIn(const std::string& dir, std::string& error, bool users = true);
// OpenBbsIn(dir) without USER.SL2 (a subboard's base needs no caller's
// record), then into `base` the message base (OpenMessageBase's `parts`)
// of the subboard LookUpSubboard finds for `subboard`. The subboard's stored name,
// or empty after telling the operator "owlgate-bbs <command>: " and what
// failed.
std::string OpenSubboardBaseIn(MessageBase& base, const std::string& command,
                               const std::string& dir, const std::string& subboard, int parts);

// Parsed "--name value" options and the remaining positional words.
struct Arguments {
  std::vector<std::string> Positional;
  std::vector<std::pair<std::string, std::string>> Options;  // name without "--"
  std::vector<std::string> Flags;                            // options without a value
  bool Has(const std::string& flag) const;
  const std::string* Option(const std::string& name) const;
};
// `valued` lists the options that take a value. False with `error` set on a
// missing value.
bool ParseArguments(const std::vector<std::string>& words, const std::vector<std::string>& valued,
                    Arguments& out, std::string& error);

// Each command returns the process exit code (0 success, 1 a finding or a
// failure the command reports, 2 bad usage).
int RunInit(const std::vector<std::string>& words);
int RunPost(const std::vector<std::string>& words);
int RunCheck(const std::vector<std::string>& words);
int RunDump(const std::vector<std::string>& words);
int RunList(const std::vector<std::string>& words);
int RunCheckShare(const std::vector<std::string>& words);  // check_share_command.cpp

}  // namespace owlgate::bbstool

namespace owlgate::bbstool {
class CheckReport;
// check --repair (check_repair.cpp): repairs every base of `boards`, prints
// each repair and what is still wrong, and returns the exit code (0 when
// no violation remains). `recheck_bbs_files` (may be null) checks the BBS's
// own files again.
int RepairAndRecheck(const std::vector<SubboardEntry>& boards, const CheckReport& before,
                     void (*recheck_bbs_files)(CheckReport&));

}  // namespace owlgate::bbstool

#endif  // OWLGATE_TOOLS_BBS_BBS_TOOL_H_
