// The pieces the door's selection screens are drawn from (the download's
// transfer choice, the settings' archiver, protocol, packet type and size
// screens), in the door's colours. Box characters are code page 437.
#ifndef OWLGATE_TERMINAL_SELECTION_SCREEN_H_
#define OWLGATE_TERMINAL_SELECTION_SCREEN_H_

#include <cstddef>
#include <string_view>

namespace owlgate {

// The heading: "─" and `title`, then `rule` more "─" and "┐", then an empty
// line.
void PrintSelectionHeading(std::string_view title, size_t rule);
// One choice line: `open`, `key` and `close`, a blank, then `text` (the
// brackets green, the key white, the text cyan).
void PrintChoice(std::string_view open, std::string_view key, std::string_view close,
                 std::string_view text);
// Two empty lines, then "─ Your choice: ", the cursor left after it.
void PrintChoicePrompt();

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_SELECTION_SCREEN_H_
