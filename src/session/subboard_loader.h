// OWLGATE.SUB: the subboards the door offers, one name per line, in the
// order they are offered.
#ifndef OWLGATE_SESSION_SUBBOARD_LOADER_H_
#define OWLGATE_SESSION_SUBBOARD_LOADER_H_

#include <functional>
#include <string>
#include <string_view>

#include "door/subboard_table.h"

namespace owlgate {

// What BuildSubboardTable passes by: a line naming no subboard (`name` as
// trimmed and upper-cased), or, with `name` empty, the first line past
// the table's capacity. Lines count from 1.
using SkippedSubboardLine = std::function<void(int line, const std::string& name)>;

// Builds `table` from the text of OWLGATE.SUB: each line (at most 255
// characters; a Ctrl-Z ends the text) is trimmed of blanks and upper-cased;
// it is kept when `exact_name(line)` says the subboard directory holds a
// subboard of exactly that name. At most kSubboardTableCapacity entries.
// Blank lines are passed by in silence; `skipped`, when given, hears of
// every other line not taken.
void BuildSubboardTable(std::string_view text,
                        const std::function<bool(const std::string&)>& exact_name,
                        SubboardTable& table, const SkippedSubboardLine& skipped = nullptr);

// Start-up: reads OWLGATE.SUB (current directory) into the caller's `table`
// against the freshly loaded subboard list. A line naming no subboard of the BBS gets a
// warning line on standard error and a log line; the door runs on without
// it. Without the file: the operator's line naming it and its host path
// (also logged), and false. Nothing reaches the caller's screen, so the
// door runs this before its first screen is drawn, where the operator's
// lines are not drawn over.
bool ReadSubboardTable(SubboardTable& table);
// After ReadSubboardTable failed: "MAIN/File not found! WARNING!" for the
// caller, and the run ends with exit code 0.
[[noreturn]] void StopWithoutSubboardList();
// Both, in that order.
void LoadSubboardTable(SubboardTable& table);

}  // namespace owlgate

#endif  // OWLGATE_SESSION_SUBBOARD_LOADER_H_
