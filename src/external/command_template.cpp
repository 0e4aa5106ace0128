// Filling command templates and the caller's rate and port for them.
#include "external/command_template.h"

#include <array>
#include <string>

#include "bbsdata/system_config.h"

namespace owlgate {
namespace {

// Connect-rate index -> bits per second. Not sorted by rate: the codes
// 10..13 were added after 38400 (index 9) existed.
constexpr std::array<uint32_t, 14> kConnectRates = {110,  150,   300,   600,  1200,  2400,  4800,
                                                    9600, 19200, 38400, 7200, 12000, 14400, 16800};

}  // namespace

// Goes through FilledCommand so text and name fills share one replacement routine; the value goes
// in as plain text, and the pieces are flattened to a string on return.
std::string FillTemplate(std::string_view text, std::string_view placeholder,
                         std::string_view value) {
  FilledCommand command(text);
  command.Fill(placeholder, CommandPiece::Kind::kText, value);
  return command.DosText();
}

// A fixed code above 7 wins outright: (8, 3) gives 19200 and (12, 3) gives 0 without trying the
// index, while (7, 3) falls through to index 3, 600.
uint32_t BaudRateFromCodes(int8_t fixed_port_code, uint8_t connect_index) {
  if (fixed_port_code > 7) {
    if (fixed_port_code == 8) return 19200;
    if (fixed_port_code == 9) return 38400;
    return 0;  // no rate defined for this code
  }
  // The bound check keeps an index of 14 or more from reading past the table.
  if (connect_index < kConnectRates.size()) return kConnectRates[connect_index];
  return 0;
}

uint32_t CallerBaudRate() {
  const SystemConfig& config = BbsConfig();
  // The cast makes a stored byte of 128 or more negative, so the connect index decides.
  return BaudRateFromCodes(static_cast<int8_t>(config.FixedRateCode), config.ConnectRateIndex);
}

std::string CallerComPortText() { return std::to_string(BbsConfig().ComPort); }

FilledCommand BuildSendCommand(std::string_view tmpl, std::string_view packet_path) {
  FilledCommand command(tmpl);
  command.Fill("%P", CommandPiece::Kind::kText, CallerComPortText());
  command.Fill("%B", CommandPiece::Kind::kText, std::to_string(CallerBaudRate()));
  // Filled last, so a "%P" or "%B" inside the path stays as it is.
  command.Fill("%F", CommandPiece::Kind::kName, packet_path);
  return command;
}

// Plain text is enough here, because both values are digits and no file name is filled in.
std::string BuildReceiveCommand(std::string_view tmpl) {
  std::string command = FillTemplate(tmpl, "%P", CallerComPortText());
  return FillTemplate(command, "%B", std::to_string(CallerBaudRate()));
}

FilledCommand BuildCompressCommand(std::string_view tmpl, std::string_view packet_path,
                                   std::string_view work_dir) {
  FilledCommand command(tmpl);
  command.Fill("%F", CommandPiece::Kind::kName, packet_path);
  // The mask is appended directly, so work_dir must end with its separator: "C:\WORK\" gives
  // "C:\WORK\*.*".
  command.Fill("%S", CommandPiece::Kind::kEveryFile, std::string(work_dir) + "*.*");
  return command;
}

FilledCommand BuildExtractCommand(std::string_view tmpl, std::string_view reply_name,
                                  std::string_view work_dir) {
  FilledCommand command(tmpl);
  command.Fill("%F", CommandPiece::Kind::kName, reply_name);
  // Unlike compress, the directory goes in without a mask, as one name.
  command.Fill("%D", CommandPiece::Kind::kName, work_dir);
  return command;
}

// Leading blanks must be gone already, or Program comes back empty.
SplitCommandResult SplitCommand(std::string_view command) {
  SplitCommandResult split;
  size_t blank = command.find(' ');
  if (blank == std::string_view::npos) {
    split.Program = std::string(command);
    return split;
  }
  split.Program = std::string(command.substr(0, blank));
  // Only one blank is dropped; further ones stay in Arguments and count towards the cap. A blank
  // at the very end gives empty Arguments.
  split.Arguments = std::string(command.substr(blank + 1, kSwapArgumentCap));
  return split;
}

}  // namespace owlgate
