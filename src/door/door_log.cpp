// OWLGATE.LOG lines.
#include "door/door_log.h"

#include <cstdio>
#include <string>

#include "bbsdata/system_config.h"
#include "common/door_context.h"
#include "common/text.h"
#include "door/door_config.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace owlgate {
namespace {

constexpr char kLogFileName[] = "OWLGATE.LOG";

struct LogFailureTold {
  bool Told = false;
};

// A log that cannot be written never ends a call: the line is lost, and the
// operator is told once until the log takes a line again (a full disk would
// otherwise repeat it at every event).
void AppendLine(const std::string& text) {
  if (!Config().LogEnabled) return;
  const int err = platform::AppendToFile(kLogFileName, text + "\r\n");
  bool& told = DoorContext::Current().Get<LogFailureTold>().Told;
  if (err == platform::kDosOk) {
    told = false;
    return;
  }
  if (told) return;
  told = true;
  platform::OperatorMessage(std::string("owlgate: ") + kLogFileName + " (" +
                            platform::HostPathForMessage(kLogFileName) +
                            "): cannot append to the activity log: " + platform::DosErrorText(err) +
                            "; the session goes on without it");
}

// Several nodes share one log: every line then starts with the time and the
// node, as the door's own lines do.
bool SeveralNodes() { return BbsConfig().NodeCount > 1; }

// "MM-DD-YYYY  HH:MM:SS  " of the door's clock.
std::string StampNow() {
  // The clock is read once, so date and time belong to the same moment even around midnight.
  const platform::DosDateTime now = platform::GetClock().Now();
  return TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + std::to_string(now.Year) + "  " +
         TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second) + "  ";
}

}  // namespace

void LogLoggedOn(std::string_view caller_name) {
  const std::string text = std::string(caller_name) + " logged on.";
  if (SeveralNodes()) {
    LogNodeLine(text);
    return;
  }
  AppendLine(StampNow() + text);
}

void LogUpload() {
  if (SeveralNodes()) {
    LogNodeLine("Uploaded packet.");
    return;
  }
  AppendLine(std::string(28, ' ') + "Uploaded packet.");
}

void LogDownload() {
  if (SeveralNodes()) {
    LogNodeLine("Downloaded packet.");
    return;
  }
  AppendLine(std::string(28, ' ') + "Downloaded packet.");
}

void LogNodeLine(std::string_view text) { LogNodeLine(BbsConfig().NodeNumber, text); }

void LogNodeLine(uint16_t node, std::string_view text) {
  std::string line = StampNow() + "Node " + std::to_string(node) + ": ";
  // Control characters below 0x20, CR and LF among them, become '?', so one call adds one line.
  // The cast matters where char is signed: 0xE9 would be negative, compare below 0x20 and be
  // replaced.
  for (char c : text) line.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  AppendLine(line);
}

}  // namespace owlgate
