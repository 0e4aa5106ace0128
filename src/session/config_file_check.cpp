/*
 * Inspects the door configuration's form before its record is loaded: it takes the file's size,
 * reads the leading bytes and lets IsDoorConfigText judge them. The text test comes before the
 * size test, so a long text file ends the door instead of drawing the warning about extra bytes.
 */
#include "session/config_file_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/door_config_text.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "session/setup_checks.h"

namespace owlgate {
namespace {

constexpr char kDoorConfigFile[] = "CONFIG.OWG";

std::string Named() {
  return std::string(kDoorConfigFile) + " (" + platform::HostPathForMessage(kDoorConfigFile) + ")";
}

}  // namespace

void CheckDoorConfigForm() {
  platform::DosFile file;
  // Any failure to open, not just a missing file, returns quietly; LoadConfigOrStop then goes on
  // to its next checks.
  if (file.Open(kDoorConfigFile) != platform::kDosOk) return;
  int64_t size = 0;
  platform::StopOnError(file.Size(size));
  // A file shorter than the scan length gets a smaller buffer, so the read asks for no more than
  // the size found.
  std::vector<uint8_t> start(
      static_cast<size_t>(std::min<int64_t>(size, kDoorConfigTextScanBytes)));
  platform::StopOnError(file.Read(start.data(), start.size()));
  file.Close();
  if (IsDoorConfigText(start)) {
    ReportSetupProblem(Named() +
                       ": cannot read the door configuration: this is the text form; write it "
                       "with owlgate-config write (move it aside, for example to config.txt, "
                       "then run: owlgate-config write config.txt CONFIG.OWG)");
    platform::Terminate(1);
  }
  if (size > static_cast<int64_t>(kDoorConfigSize)) {
    platform::OperatorMessage("owlgate: warning: " + Named() + " is " + std::to_string(size) +
                              " bytes long, one configuration record is " +
                              std::to_string(kDoorConfigSize) +
                              "; the door reads the first record and ignores the rest");
  }
}

}  // namespace owlgate
