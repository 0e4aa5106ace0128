// owlgate-node's command line. Every value comes from the sysop (the
// forced command, the socket unit); nothing the caller sends or sets in
// the environment chooses the BBS name or the node.
#ifndef OWLGATE_LAUNCHER_LAUNCHER_OPTIONS_H_
#define OWLGATE_LAUNCHER_LAUNCHER_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace owlgate::launcher {

// The exit codes of the launcher's own refusals (the door's code otherwise;
// 128 + N for a door ended by signal N).
inline constexpr int kExitUsage = 64;
inline constexpr int kExitUnknownUser = 67;
inline constexpr int kExitAllBusy = 69;
inline constexpr int kExitCannotStartDoor = 71;
inline constexpr int kExitSetupProblem = 78;

inline constexpr char kNodeNumberPlaceholder[] = "%N";

struct LauncherOptions {
  std::string User;     // --user: the BBS name
  std::string UserMap;  // --user-map: file mapping accounts to BBS names
  int FirstNode = 0;    // --nodes A-B (or N)
  int LastNode = 0;
  std::string BbsDir;                  // --bbs: the door directory ("" = current)
  std::string NodeDir = "NODE%N";      // --node-dir: %N is the node number
  std::string Door;                    // --door: the door program ("" = beside us)
  std::optional<bool> Ansi;            // --ansi / --no-ansi
  int Minutes = 60;                    // --minutes
  std::string Charset;                 // --charset utf-8 | cp437 ("" = from the locale)
  std::string Errors;                  // --errors FILE
  std::vector<std::string> DoorWords;  // after "--": the door's own words (SWAP, TIME)
  bool Help = false;
  bool Version = false;
};

// Parses the words after the program name. False with `error` (one line
// for the operator) on a word it does not know, a missing or bad value, or
// a combination that cannot work (no user, no pool).
bool ParseLauncherOptions(const std::vector<std::string>& words, LauncherOptions& out,
                          std::string& error);

extern const char kLauncherUsage[];

}  // namespace owlgate::launcher

#endif  // OWLGATE_LAUNCHER_LAUNCHER_OPTIONS_H_
