// What a line for the system operator may put on the operator's terminal.
#ifndef OWLGATE_PLATFORM_OPERATOR_TEXT_H_
#define OWLGATE_PLATFORM_OPERATOR_TEXT_H_

#include <string>
#include <string_view>

namespace owlgate::platform {

// `line` with nothing a terminal takes as control: printable ASCII and
// well-formed UTF-8 (C1 controls excepted) stay as they are; any other byte
// from 80h up is read as code page 437, the BBS's text, and becomes its
// glyph in UTF-8; every control byte (00h-1Fh, 7Fh, ESC included) and a
// UTF-8 C1 control become '?'. A line quoting a damaged file thus shows
// where the damage is without ringing, moving or clearing anything.
std::string PrintableOperatorText(std::string_view line);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_OPERATOR_TEXT_H_
