#include "msgbase/text_block.h"

#include <cassert>

namespace owlgate {
namespace {

constexpr size_t kStatus = 0;
constexpr size_t kText = 1;
constexpr size_t kNext = 252;
static_assert(kText + 1 + kTextBlockCapacity == kNext);
static_assert(kNext + 4 == kTextBlockSize);

}  // namespace

TextBlock DecodeTextBlock(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kTextBlockSize, padded);
  TextBlock t;
  t.Status = GetU8(b, kStatus);
  t.Text = GetShortString(b, kText, kTextBlockCapacity);
  t.Next = GetI32(b, kNext);
  return t;
}

void EncodeTextBlock(const TextBlock& t, MutableBytes b) {
  assert(b.size() >= kTextBlockSize);
  PutU8(b, kStatus, t.Status);
  PutShortString(b, kText, kTextBlockCapacity, t.Text);
  PutI32(b, kNext, t.Next);
}

}  // namespace owlgate
