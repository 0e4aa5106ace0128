// Message texts in a base's .MSG: chains of 256-byte text blocks
// (text_block.h), read into lines and written from a line list.
#ifndef OWLGATE_MSGBASE_MESSAGE_TEXT_H_
#define OWLGATE_MSGBASE_MESSAGE_TEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "sharedfile/record_window.h"

namespace owlgate {

// Reads the text chain starting at block `first_block` into `list`
// (cleared first when `new_list`), every line expanded. Stops when the list
// is full (400 lines).
void ReadMessageText(MessageBase& base, int32_t first_block, LineList& list, bool new_list);
// The same into `lines` (emptied first, at most 400 lines), reading the
// blocks through `blocks`, a window over the .MSG file; `pending` and
// `spare` are scratch space the caller keeps from one message to the next
// (strings kept with their buffers, so reading allocates only for a line
// longer than any read before).
void ReadMessageLines(RecordWindow& blocks, int32_t first_block, std::vector<std::string>& lines,
                      std::string& pending, std::vector<std::string>& spare);
// The same lines as one text: each line followed by `line_end`, in `text`
// (emptied first). Lines that need no expansion are copied straight from
// the blocks read.
void ReadMessageBytes(RecordWindow& blocks, int32_t first_block, char line_end, std::string& text,
                      std::string& pending);

// Writes `list` as a chain of text blocks under the .MSG lock (nested in
// the caller's) and returns its first block, 0 when the lock fails or the
// list is empty. With `compress` each line is compressed in place first.
// Bytes 0..6 and CR have meanings in stored text; in a line they are
// replaced by a space before storing, so what is read back is what was
// meant.
int32_t WriteMessageText(MessageBase& base, LineList& list, bool compress);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_MESSAGE_TEXT_H_
