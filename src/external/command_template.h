// Archiver and protocol command lines: filling the configured templates
// (run_external.h runs them).
//
// Templates (at most 55 characters, DoorConfig) hold two-character
// upper-case placeholders the door fills:
//   %P  the caller's COM port number (decimal, no leading zeros)
//   %B  CallerBaudRate()
//   %F  send/compress: WorkDir + packet file name; extract: PacketId +
//       ".REP"/".NEW" (no directory: the file is in the current directory)
//   %S  WorkDir + "*.*": every plain file of WorkDir, extension or not
//   %D  WorkDir (ends with a backslash)
// %F, %S and %D are DOS names the door supplies: the filled command keeps
// them apart from the sysop's text, and the program gets them as host names,
// each one argument (external/host_names.h).
// Anything else, "%f" and "%X" included, stays as it is. A filled command
// line is at most 255 characters; longer text is cut there.
//
// The order of filling is fixed (a value holding a later placeholder is
// filled by the later step): send %P %B %F; receive %P %B; compress %F %S;
// extract %F %D. The Build*Command helpers below apply exactly that order.
//
#ifndef OWLGATE_EXTERNAL_COMMAND_TEMPLATE_H_
#define OWLGATE_EXTERNAL_COMMAND_TEMPLATE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "external/filled_command.h"

namespace owlgate {

inline constexpr size_t kCommandLineCap = 255;
// SWAP mode passes at most this many characters of arguments to a program.
inline constexpr size_t kSwapArgumentCap = 99;

// Replaces every occurrence of `placeholder` (exact case) in `text` by
// `value`, left to right; the search goes on after the inserted text, so a
// value holding the placeholder itself is inserted once and the fill ends.
// The result is cut to kCommandLineCap characters.
std::string FillTemplate(std::string_view text, std::string_view placeholder,
                         std::string_view value);

// The caller's rate for %B, from the system configuration's fixed port-rate
// code (signed; above 7 decides: 8 -> 19200, 9 -> 38400) or else its
// connect-rate index (0..13 -> 110 .. 16800, see BaudRateFromCodes).
// 0 when the codes name no rate: callers show no estimate and skip the
// time check rather than divide by it.
uint32_t CallerBaudRate();
uint32_t BaudRateFromCodes(int8_t fixed_port_code, uint8_t connect_index);
// The caller's COM port number for %P as decimal digits.
std::string CallerComPortText();

// Fills a template in the fixed order of its caller. `packet_path` is
// WorkDir + packet file name; `reply_name` is PacketId + ".REP"/".NEW";
// `work_dir` is WorkDir as configured.
FilledCommand BuildSendCommand(std::string_view tmpl, std::string_view packet_path);
std::string BuildReceiveCommand(std::string_view tmpl);
FilledCommand BuildCompressCommand(std::string_view tmpl, std::string_view packet_path,
                                   std::string_view work_dir);
FilledCommand BuildExtractCommand(std::string_view tmpl, std::string_view reply_name,
                                  std::string_view work_dir);

struct SplitCommandResult {
  std::string Program;    // text before the first blank (all of it if none)
  std::string Arguments;  // text after it, cut to kSwapArgumentCap characters
};
SplitCommandResult SplitCommand(std::string_view command);

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_COMMAND_TEMPLATE_H_
