/*
 * Converts a message base's header between its 128-byte record and a BaseHeader. Decoding keeps
 * the whole record in Raw beside the parsed fields; encoding lays Raw down first and writes the
 * fields over it, so bytes that no field covers survive a round trip.
 */
#include "msgbase/base_header.h"

#include <algorithm>
#include <cassert>

namespace owlgate {
namespace {

constexpr size_t kAccessLevel = 0;
constexpr size_t kAccessFlags = 2;
constexpr size_t kDescription = 6;
constexpr size_t kDescriptionCap = 40;
constexpr size_t kCompress = 82;
constexpr size_t kCount = 83;
constexpr size_t kHighest = 87;
constexpr size_t kFirst = 91;
constexpr size_t kLast = 95;
constexpr size_t kNetNode = 99;
constexpr size_t kNetNet = 101;
constexpr size_t kNetZone = 103;
constexpr size_t kPostFlags = 108;
static_assert(kPostFlags + 4 <= kBaseHeaderSize);
// A length byte plus 40 characters ends at 6 + 41 = 47, short of Compress at 82.
static_assert(kDescription + 1 + kDescriptionCap <= kCompress);

}  // namespace

BaseHeader DecodeBaseHeader(Bytes b) {
  std::vector<uint8_t> padded;
  // For a short record b may view padded from here on, so padded must outlive the reads below.
  b = WholeRecord(b, kBaseHeaderSize, padded);
  BaseHeader h;
  std::copy_n(b.begin(), kBaseHeaderSize, h.Raw.begin());
  h.AccessLevel = GetU16(b, kAccessLevel);
  h.AccessFlags = GetU32(b, kAccessFlags);
  h.Description = GetShortString(b, kDescription, kDescriptionCap);
  h.Compress = GetU8(b, kCompress);
  h.Count = GetI32(b, kCount);
  h.HighestNumber = GetI32(b, kHighest);
  h.FirstNumber = GetI32(b, kFirst);
  h.LastNumber = GetI32(b, kLast);
  h.NetNode = GetU16(b, kNetNode);
  h.NetNet = GetU16(b, kNetNet);
  h.NetZone = GetU16(b, kNetZone);
  h.PostFlags = GetU32(b, kPostFlags);
  return h;
}

void EncodeBaseHeader(const BaseHeader& h, MutableBytes b) {
  assert(b.size() >= kBaseHeaderSize);
  // Must precede the field writes: copied later, Raw would undo them, and the description is
  // compared with the bytes already in b.
  std::copy(h.Raw.begin(), h.Raw.end(), b.begin());
  PutU16(b, kAccessLevel, h.AccessLevel);
  PutU32(b, kAccessFlags, h.AccessFlags);
  // The unused tail of the description is kept as read, not zeroed, unless
  // the description itself changed.
  PutShortStringIfChanged(b, kDescription, kDescriptionCap, h.Description);
  PutU8(b, kCompress, h.Compress);
  PutI32(b, kCount, h.Count);
  PutI32(b, kHighest, h.HighestNumber);
  PutI32(b, kFirst, h.FirstNumber);
  PutI32(b, kLast, h.LastNumber);
  PutU16(b, kNetNode, h.NetNode);
  PutU16(b, kNetNet, h.NetNet);
  PutU16(b, kNetZone, h.NetZone);
  PutU32(b, kPostFlags, h.PostFlags);
}

}  // namespace owlgate
