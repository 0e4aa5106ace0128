// Line compression of Searchlight message text.
//
// A stored line is either plain or compressed; the first byte tells them
// apart. A compressed line starts with a flag byte 2..6 (bit value 2: every
// space was folded into bit 7 of the byte after it; bit value 4: common
// letter groups were replaced by the control bytes of the digram table).
// Runs of 4 or more equal bytes are stored as 01h, count (0 = 13), byte in
// any line, flagged or not. The BBS reads what the door writes and the door
// reads what the BBS writes, so both directions are exact to the byte.
//
// Lines hold at most 255 bytes and never CR. A line that holds bytes 0..6
// before compression cannot be stored faithfully (they have meanings in a
// stored line); the message writer replaces them before storing.
#ifndef OWLGATE_MSGBASE_COMPRESSION_H_
#define OWLGATE_MSGBASE_COMPRESSION_H_

#include <string>
#include <string_view>

namespace owlgate {

inline constexpr size_t kMaxStoredLineLength = 255;

// Compresses `line` in place. The result is never longer than the input.
// REQUIRES: line.size() <= 255.
void CompressLine(std::string& line);

// Restores a stored line in place (plain lines stay as they are). Damaged
// input never makes the result longer than 255 bytes: it is cut there.
void ExpandLine(std::string& line);
// The same, `stored` restored and appended to `out`.
void AppendExpandedLine(std::string_view stored, std::string& out);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_COMPRESSION_H_
