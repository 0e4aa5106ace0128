// The text chains of a base under repair; see repair_text_blocks.h.
#include "msgbase/repair_text_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "msgbase/text_block.h"

namespace owlgate::repair {

bool WholeText(const RepairState& s, const MessageHeader& h) {
  const int32_t m = RecordCount(s.Base.Msg);
  std::vector<int32_t> chain;
  std::array<uint8_t, kTextBlockSize> buf{};
  char last = 0;
  for (int32_t blk = h.FirstBlock; blk != 0;) {
    if (blk < 0 || blk > m || s.MsgFreeList[static_cast<size_t>(blk)] ||
        std::find(chain.begin(), chain.end(), blk) != chain.end())
      return false;
    ReadRecord(s.Base.Msg, blk, buf);
    const TextBlock t = DecodeTextBlock(buf);
    if (t.Status != kTextBlockInUse) return false;
    if (!t.Text.empty()) last = t.Text.back();
    chain.push_back(blk);
    blk = t.Next;
  }
  return !chain.empty() && last == 13;
}

std::vector<bool> MarkReferencedBlocks(RepairState& s, const HeaderTable& t) {
  std::vector<bool> blocks(static_cast<size_t>(RecordCount(s.Base.Msg)) + 1, false);
  for (int32_t r = 1; r <= t.Count; ++r) {
    if (!t.Keep[static_cast<size_t>(r)]) continue;
    const MessageHeader& h = t.All[static_cast<size_t>(r)];
    const int32_t m = RecordCount(s.Base.Msg);
    std::array<uint8_t, kTextBlockSize> buf{};
    for (int32_t blk = h.FirstBlock, steps = 0; blk >= 1 && blk <= m && steps < m; ++steps) {
      if (blocks[static_cast<size_t>(blk)]) break;
      blocks[static_cast<size_t>(blk)] = true;
      ReadRecord(s.Base.Msg, blk, buf);
      blk = DecodeTextBlock(buf).Next;
    }
  }
  return blocks;
}

}  // namespace owlgate::repair
