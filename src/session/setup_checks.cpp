#include "session/setup_checks.h"

#include <cstdint>
#include <string>

#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "terminal/output.h"
#include "terminal/remote_link.h"

namespace owlgate {
namespace {

constexpr char kDoorConfigFile[] = "CONFIG.OWG";

// `path` as a shell word the operator can paste: as it is when it holds
// only characters no shell reads specially, else in single quotes.
std::string ShellWord(const std::string& path) {
  const bool plain = path.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") ==
                     std::string::npos;
  if (plain && !path.empty()) return path;
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// `what` may name host paths, so it goes to the operator and the log, while the caller gets only
// the fixed polite line.
void ReportSetupProblem(std::string_view what) {
  platform::OperatorMessage("owlgate: " + std::string(what));
  LogNodeLine(what);
  PrintLine("");
  PrintLine(kSetupPoliteLine);
  // Before the caller is known to be remote the screens stay local; the
  // caller on an open line is still owed the reason the call ends.
  if (!Flags().RemoteActive && LinkPresent()) {
    for (char c : std::string(kSetupPoliteLine) + "\r\n") WriteChar(static_cast<uint8_t>(c));
  }
}

void CheckDoorConfigSize() {
  platform::DosFile file;
  if (file.Open(kDoorConfigFile) != platform::kDosOk) return;
  int64_t size = 0;
  platform::StopOnError(file.Size(size));
  file.Close();
  if (size >= static_cast<int64_t>(kDoorConfigSize)) return;
  ReportSetupProblem(std::string(kDoorConfigFile) + " (" +
                     platform::HostPathForMessage(kDoorConfigFile) +
                     "): cannot read the door configuration: it is " + std::to_string(size) +
                     " bytes long, a configuration is " + std::to_string(kDoorConfigSize) +
                     " (move it aside; owlgate-config write then makes a whole one)");
  platform::RuntimeStop(platform::kDosReadPastEnd);
}

void CheckWorkDir() {
  const std::string& dir = Config().WorkDir;
  std::string reason;
  const int e = platform::CheckWorkDirectory(dir, reason);
  if (e == platform::kDosOk) return;
  if (reason == "not found") {
    // Usually the directory was just never made: say so, where, and how.
    const std::string host = platform::HostPathAsWritten(dir);
    ReportSetupProblem("WorkDir " + dir + " (" + host +
                       "): the directory does not exist; create it (mkdir -p " + ShellWord(host) +
                       ") or change WorkDir with owlgate-config");
    platform::RuntimeStop(e);
  }
  ReportSetupProblem("WorkDir " + dir + " (" + platform::HostPathForMessage(dir) +
                     "): cannot use it for packets and replies: " + reason +
                     " (set WorkDir with owlgate-config)");
  platform::RuntimeStop(e);
}

}  // namespace owlgate
