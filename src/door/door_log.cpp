// OWLGATE.LOG lines.
#include "door/door_log.h"

#include <cstdio>
#include <string>

#include "bbsdata/system_config.h"
#include "common/text.h"
#include "door/door_config.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace owlgate {
namespace {

constexpr char kLogFileName[] = "OWLGATE.LOG";

void AppendLine(const std::string& text) {
  if (!Config().LogEnabled) return;
  if (int err = platform::AppendToFile(kLogFileName, text + "\r\n"); err != platform::kDosOk)
    platform::RuntimeStop(err);
}

// "MM-DD-YYYY  HH:MM:SS  " of the door's clock.
std::string StampNow() {
  const platform::DosDateTime now = platform::GetClock().Now();
  return TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + std::to_string(now.Year) + "  " +
         TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second) + "  ";
}

}  // namespace

void LogLoggedOn(std::string_view caller_name) {
  std::string line = StampNow();
  line.append(caller_name);
  line += " logged on.";
  AppendLine(line);
}

void LogUpload() { AppendLine(std::string(28, ' ') + "Uploaded packet."); }

void LogDownload() { AppendLine(std::string(28, ' ') + "Downloaded packet."); }

void LogNodeLine(std::string_view text) { LogNodeLine(BbsConfig().NodeNumber, text); }

void LogNodeLine(uint16_t node, std::string_view text) {
  std::string line = StampNow() + "Node " + std::to_string(node) + ": ";
  for (char c : text) line.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  AppendLine(line);
}

}  // namespace owlgate
