// OWLGATE.SUB: the subboards the door offers, one name per line, in the
// order they are offered.
#ifndef OWLGATE_SESSION_SUBBOARD_LOADER_H_
#define OWLGATE_SESSION_SUBBOARD_LOADER_H_

#include <functional>
#include <string>
#include <string_view>

#include "door/subboard_table.h"

namespace owlgate {

// Builds `table` from the text of OWLGATE.SUB: each line (at most 255
// characters; a Ctrl-Z ends the text) is trimmed of blanks and upper-cased;
// it is kept when `exact_name(line)` says the subboard directory holds a
// subboard of exactly that name. At most kSubboardTableCapacity entries.
void BuildSubboardTable(std::string_view text,
                        const std::function<bool(const std::string&)>& exact_name,
                        SubboardTable& table);

// Start-up: reads OWLGATE.SUB (current directory) into Table() against the
// freshly loaded subboard list. Without the file: "MAIN/File not found!
// WARNING!" and the run ends with exit code 0.
void LoadSubboardTable();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_SUBBOARD_LOADER_H_
