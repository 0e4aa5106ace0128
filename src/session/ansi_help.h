// The ANSI form of one line of the door's help screens.
#ifndef OWLGATE_SESSION_ANSI_HELP_H_
#define OWLGATE_SESSION_ANSI_HELP_H_

#include <string>
#include <string_view>

namespace owlgate {

// `line` (the plain screen's text) on `row`, at the plain text's columns:
// the "<K>   -   " label light cyan, the topic up to its colon green, the
// explanation cyan; a line without a label is all explanation. A blank line
// gives "" (nothing drawn).
std::string AnsiHelpLine(int row, std::string_view line);

}  // namespace owlgate

#endif  // OWLGATE_SESSION_ANSI_HELP_H_
