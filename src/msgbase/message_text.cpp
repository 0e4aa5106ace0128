// Message text in the .MSG file: lines ended by CR, stored in the 250-byte
// pieces of chained TextBlocks, each line plain or compressed.
#include "msgbase/message_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/compression.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "sharedfile/file_locks.h"
#include "sharedfile/record_window.h"

namespace owlgate {
namespace {

constexpr char kCr = 13;
// TextBlock offsets (text_block.h).
constexpr size_t kTextLengthOffset = 1;
constexpr size_t kTextNextOffset = 252;

TextBlock ReadBlock(SharedFile& msg, int32_t n) {
  std::array<uint8_t, kTextBlockSize> buf{};
  ReadRecord(msg, n, buf);
  return DecodeTextBlock(buf);
}

void WriteBlock(SharedFile& msg, int32_t n, const TextBlock& block) {
  std::array<uint8_t, kTextBlockSize> buf{};
  EncodeTextBlock(block, buf);
  WriteRecord(msg, n, buf);
}

// Bytes 0..6 are run markers, counts and flag bytes in stored text and CR
// ends a line; none of them can be kept in a line as it is.
void ReplaceStorageBytes(std::string& line) {
  for (char& c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 6 || u == 13) c = ' ';
  }
}

// The lines of the text chain from `first_block`, each expanded, handed to
// `take` (false: no more fit) until `full` holds. One visit per record at
// most: a looping or out-of-range chain ends the text where it goes wrong,
// keeping the lines read so far. Text after the last CR is dropped (the
// writer always ends with CR); a line is cut at 255 characters.
// `take` may keep the line's buffer by swapping it for another string:
// the line is emptied after it in any case.
// `take_stored` is called instead of `take` for a line that lies whole in
// one block: it gets the line as stored, in the block, uncopied and not
// yet expanded, and whether the block holds a run marker (01h) anywhere;
// it returns false when no more fit.
template <class Full, class Take, class TakeStored>
void SplitTextChain(RecordWindow& blocks, int32_t first_block, std::string& pending, Full full,
                    Take take, TakeStored take_stored) {
  pending.clear();
  const int32_t records = blocks.Records();
  int32_t b = first_block;
  for (int32_t steps = 0; steps < records && !full(); ++steps) {
    if (!blocks.Holds(b) && (b <= blocks.Records() || blocks.Refresh() < b)) break;
    const Bytes record = blocks.Get(b);
    // The text field: a length byte at 1 (cut to the field's 250), then
    // the characters.
    const size_t length = std::min<size_t>(record[kTextLengthOffset], kTextBlockCapacity);
    const char* text = reinterpret_cast<const char*>(record.data() + kTextLengthOffset + 1);
    const bool markers = std::memchr(text, 1, length) != nullptr;
    size_t at = 0;
    while (at < length) {
      const void* cr = std::memchr(text + at, kCr, length - at);
      const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text) : length;
      // A block holds at most 250 characters, under the 255 a line is cut
      // to, so a line begun in this block is never cut here.
      if (cr != nullptr && pending.empty()) {
        if (!take_stored(std::string_view(text + at, end - at), markers)) break;
        at = end + 1;
        continue;
      }
      pending.append(text + at, std::min(end - at, kMaxStoredLineLength - pending.size()));
      if (cr == nullptr) break;
      ExpandLine(pending);
      if (!take(pending)) break;
      pending.clear();
      at = end + 1;
    }
    b = GetI32(record, kTextNextOffset);
  }
}

// The same with every line through `take`.
template <class Full, class Take>
void SplitTextChain(RecordWindow& blocks, int32_t first_block, std::string& pending, Full full,
                    Take take) {
  SplitTextChain(blocks, first_block, pending, full, take, [&](std::string_view stored, bool) {
    pending.assign(stored);
    ExpandLine(pending);
    const bool more = take(pending);
    pending.clear();
    return more;
  });
}

}  // namespace

void ReadMessageText(MessageBase& base, int32_t first_block, LineList& list, bool new_list) {
  if (new_list) list.Clear();
  SharedFile& msg = base.Msg;
  if (!msg.Open) return;
  // One block per transfer: the callers here read one message now and
  // then; the download walk keeps its own window.
  RecordWindow blocks(msg, 1);
  std::string pending;
  SplitTextChain(
      blocks, first_block, pending, [&] { return list.Full(); },
      [&](std::string& line) { return list.Append(line); });
}

void ReadMessageLines(RecordWindow& blocks, int32_t first_block, std::vector<std::string>& lines,
                      std::string& pending, std::vector<std::string>& spare) {
  // The strings `lines` already holds are reused (swapped with `pending`,
  // buffers and all), those it no longer needs wait in `spare`.
  size_t used = 0;
  const auto full = [&] { return used >= static_cast<size_t>(kLineListCapacity); };
  SplitTextChain(blocks, first_block, pending, full, [&](std::string& line) {
    if (full()) return false;
    if (used == lines.size()) {
      if (spare.empty()) {
        lines.emplace_back();
      } else {
        lines.push_back(std::move(spare.back()));
        spare.pop_back();
      }
    }
    lines[used++].swap(line);
    return true;
  });
  while (lines.size() > used) {
    spare.push_back(std::move(lines.back()));
    lines.pop_back();
  }
}

void ReadMessageBytes(RecordWindow& blocks, int32_t first_block, char line_end, std::string& text,
                      std::string& pending) {
  text.clear();
  size_t count = 0;
  const auto full = [&] { return count >= static_cast<size_t>(kLineListCapacity); };
  SplitTextChain(
      blocks, first_block, pending, full,
      [&](std::string& line) {
        if (full()) return false;
        text.append(line).push_back(line_end);
        ++count;
        return true;
      },
      [&](std::string_view stored, bool markers) {
        if (full()) return false;
        // Without a flag byte first or a run marker in it, a line is
        // plain: ExpandLine keeps it as it is.
        const auto first = stored.empty() ? 0 : static_cast<unsigned char>(stored[0]);
        if (!markers && (first < 2 || first > 6))
          text.append(stored);
        else
          AppendExpandedLine(stored, text);
        text.push_back(line_end);
        ++count;
        return true;
      });
}

int32_t WriteMessageText(MessageBase& base, LineList& list, bool compress) {
  SharedFile& msg = base.Msg;
  if (list.Empty() || !msg.Open) return 0;
  const HeaderLock lock(msg);
  if (!lock.held()) return 0;
  int32_t first = 0;
  int32_t last_written = 0;
  TextBlock block;
  // The next link is the record the following block will get; the lock
  // held over the whole text keeps other nodes from taking it meanwhile.
  auto flush_full = [&] {
    const int32_t current = AllocateRecord(msg);
    if (first == 0) first = current;
    block.Status = kTextBlockInUse;
    block.Next = PeekNextRecord(msg);
    WriteBlock(msg, current, block);
    last_written = current;
    block.Text.clear();
  };
  for (int i = 0; i < list.Count(); ++i) {
    std::string& line = list[i];
    ReplaceStorageBytes(line);
    if (compress) CompressLine(line);
    size_t pos = 0;
    while (pos < line.size()) {
      const size_t n = std::min(kTextBlockCapacity - block.Text.size(), line.size() - pos);
      block.Text.append(line, pos, n);
      pos += n;
      if (block.Text.size() == kTextBlockCapacity) flush_full();
    }
    block.Text.push_back(kCr);
    if (block.Text.size() == kTextBlockCapacity) flush_full();
  }
  if (!block.Text.empty()) {
    const int32_t current = AllocateRecord(msg);
    if (first == 0) first = current;
    block.Status = kTextBlockInUse;
    block.Next = 0;
    WriteBlock(msg, current, block);
  } else if (last_written != 0) {
    // The text ended exactly at a block boundary: the last block's link
    // points at a block that will never be written.
    TextBlock tail = ReadBlock(msg, last_written);
    tail.Next = 0;
    WriteBlock(msg, last_written, tail);
  }
  return first;
}

}  // namespace owlgate
