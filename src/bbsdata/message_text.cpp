// Message text in the .MSG file: lines ended by CR, stored in the 250-byte
// pieces of chained TextBlocks, each line plain or compressed.
#include <algorithm>
#include <array>
#include <string>

#include "bbsdata/compression.h"
#include "bbsdata/message_base.h"
#include "bbsdata/text_block.h"

namespace owlgate {
namespace {

constexpr char kCr = 13;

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

}  // namespace

void ReadMessageText(int32_t first_block, LineList& list, bool new_list) {
  if (new_list) list.Clear();
  SharedFile& msg = Base().msg;
  if (!msg.open) return;
  const int32_t records = RecordCount(msg);
  std::string pending;
  int32_t b = first_block;
  // One visit per record at most: a looping or out-of-range chain ends the
  // text where it goes wrong, keeping the lines read so far.
  for (int32_t steps = 0; b >= 1 && b <= records && steps < records && !list.Full(); ++steps) {
    const TextBlock block = ReadBlock(msg, b);
    for (char c : block.Text) {
      if (c == kCr) {
        ExpandLine(pending);
        if (!list.Append(pending)) break;
        pending.clear();
      } else if (pending.size() < kMaxStoredLineLength) {
        pending.push_back(c);
      }
    }
    b = block.Next;
  }
  // Text after the last CR is dropped: the writer always ends with CR.
}

int32_t WriteMessageText(LineList& list, bool compress) {
  SharedFile& msg = Base().msg;
  if (list.Empty() || !msg.open) return 0;
  if (!LockHeader(msg)) return 0;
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
  UnlockHeader(msg);
  return first;
}

}  // namespace owlgate
