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
// per bad line to `errors` ("line N: ...") when any line names no field or
// holds a value that does not fit; `config` is then unchanged.
bool ApplyConfigText(std::string_view text, DoorConfig& config, std::vector<std::string>& errors);

// Checks that hold for the record as a whole, so the door can use it: the
// work directory is set and ends with a separator (file names are appended
// to it directly, and the door empties it), the local upload directory is
// empty or ends with one, and the packet id is a plain file-name base.
// Appends one message per problem; true when there is none.
bool CheckConfig(const DoorConfig& config, std::vector<std::string>& errors);

// The configuration a new installation starts from.
DoorConfig DefaultConfig();

}  // namespace owlgate::configtool

#endif  // OWLGATE_TOOLS_CONFIG_CONFIG_FIELDS_H_
