// OWLGATE.LOG lines.
#include "session/state/door_log.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "session/state/door_config.h"
#include "terminal/text.h"

namespace owlgate {
namespace {

constexpr char kLogFileName[] = "OWLGATE.LOG";

// With logging off the file is not touched. With it on, a failed append stops the door with the
// DOS error code instead of losing the line unnoticed.
void AppendLine(const std::string& text) {
  if (!Config().LogEnabled) return;
  if (int err = platform::AppendToFile(kLogFileName, text + "\r\n"); err != platform::kDosOk)
    platform::RuntimeStop(err);
}

}  // namespace

void LogLoggedOn(std::string_view caller_name) {
  const platform::DosDateTime now = platform::GetClock().Now();
  // Month, day and time are padded to two digits, so with a four-digit year the stamp takes 22
  // characters and the name starts in column 23.
  std::string line = TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" +
                     std::to_string(now.year) + "  " + TwoDigits(now.hour) + ":" +
                     TwoDigits(now.minute) + ":" + TwoDigits(now.second) + "  ";
  line.append(caller_name);
  line += " logged on.";
  AppendLine(line);
}

// Has no time or name of its own, unlike the logged-on line.
void LogUpload() { AppendLine(std::string(28, ' ') + "Uploaded packet."); }

void LogDownload() { AppendLine(std::string(28, ' ') + "Downloaded packet."); }

}  // namespace owlgate
