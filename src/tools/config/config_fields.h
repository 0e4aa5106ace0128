// The CONFIG.OWG fields as owlgate-config reads and writes them in text:
// one "Field = value" line per field, named as in the record
// (ProtocolNames[2] for slot 2 of a table).
#ifndef OWLGATE_TOOLS_CONFIG_CONFIG_FIELDS_H_
#define OWLGATE_TOOLS_CONFIG_CONFIG_FIELDS_H_

#include <string>
#include <string_view>
#include <vector>

#include "door/door_config.h"

namespace owlgate::configtool {

// Every field in record order, as text lines with short explanations.
std::string FormatConfig(const DoorConfig& config);

// Applies "Field = value" lines to `config`. Blank lines and lines starting
// with '#' are skipped. A value is the text after '=' with surrounding
// blanks removed; a value in double quotes is taken as it is between them
// (for leading or trailing blanks). Returns false and appends one message
// per bad line to `errors` ("line N: ...") when any line names no field,
// names a field an earlier line set (by either of its names; both line
// numbers are given) or holds a value that does not fit; `config` is then
// unchanged.
bool ApplyConfigText(std::string_view text, DoorConfig& config, std::vector<std::string>& errors);

// The three directory fields take the same forms: a DOS name or a host
// path, with or without the final separator. WorkDir and LocalUploadDir get
// one when they lack it, since the door appends file names to them
// directly: a backslash when the name is a DOS one (it holds a backslash or
// a drive letter), else '/'. LocalDownloadDir stays as given (the door adds
// the separator itself). One note per change in `notes`; false with a
// message in `errors` when the separator would not fit the field.
bool CompleteDirectories(DoorConfig& config, std::vector<std::string>& notes,
                         std::vector<std::string>& errors);

// Checks that hold for the record as a whole, so the door can use it: the
// work directory is set and ends with a separator (file names are appended
// to it directly, and the door empties it), the local upload directory is
// empty or ends with one, the packet id is a plain file-name base, and
// every command template works as the door will fill it (a compress
// command holds %F and %S, an extract command %F and %D, a send command
// %F; no '%' and a letter the door leaves unfilled there; an empty one is
// a slot not set up). Appends one message per problem; true when there is
// none.
bool CheckConfig(const DoorConfig& config, std::vector<std::string>& errors);

// What the door can use but a caller would trip over: a named slot (offered
// to callers) whose command is empty. One message each.
std::vector<std::string> SlotWarnings(const DoorConfig& config);

// The configuration a new installation starts from.
DoorConfig DefaultConfig();

}  // namespace owlgate::configtool

#endif  // OWLGATE_TOOLS_CONFIG_CONFIG_FIELDS_H_
