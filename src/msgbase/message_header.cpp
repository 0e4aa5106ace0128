/*
 * Translates between a 256-byte .HDR record and the structs the rest of the message base works
 * with. Decoding copies the whole record into Raw and then picks out the named fields; encoding
 * lays Raw down first and writes the fields over it, so bytes without a field survive a read and
 * write back. Both directions share one set of offsets. A lighter decoder takes just the links,
 * for walks that need neither text nor Raw.
 */
#include "msgbase/message_header.h"

#include <algorithm>
#include <cassert>

namespace owlgate {
namespace {

// Gaps between the offsets, such as 127..130 and 135..197, have no field and travel in Raw alone.
constexpr size_t kStatus = 0;
constexpr size_t kNumber = 1;
constexpr size_t kDateKey = 5;
constexpr size_t kNumberLink = 9;
constexpr size_t kDateKeyLink = 13;
constexpr size_t kFirstBlock = 17;
constexpr size_t kFrom = 21;
constexpr size_t kTo = 51;
constexpr size_t kSubject = 81;
constexpr size_t kHour = 122;
constexpr size_t kMinute = 123;
constexpr size_t kYear = 124;
constexpr size_t kMonth = 125;
constexpr size_t kDay = 126;
constexpr size_t kReplyCount = 131;
constexpr size_t kPrevNumber = 198;
constexpr size_t kNextNumber = 202;
constexpr size_t kThreadPrev = 206;
constexpr size_t kThreadNext = 210;
constexpr size_t kThreadFirst = 214;
constexpr size_t kThreadLast = 218;
constexpr size_t kReplyTo = 222;
constexpr size_t kRecipientPrev = 226;
constexpr size_t kRecipientNext = 230;
constexpr size_t kNextRecord = 236;
constexpr size_t kRecipientNextRecord = 240;
// A text field is one length byte plus its capacity: From at 21 + 1 + 29 ends at 51, where To
// starts. Changing a capacity without moving the offsets stops the build instead of letting fields
// overlap.
static_assert(kFrom + 1 + kMessageNameCapacity == kTo);
static_assert(kTo + 1 + kMessageNameCapacity == kSubject);
static_assert(kSubject + 1 + kSubjectCapacity == kHour);
static_assert(kRecipientNextRecord + 4 <= kMessageHeaderSize);

// GetShortString into a string kept from the header decoded before, so a
// walk decoding one header after another allocates nothing once warm.
void AssignText(Bytes b, size_t off, size_t cap, std::string& to) {
  size_t len = b[off];
  // The length byte comes from disk and may claim up to 255. Unclamped, a Subject claiming that
  // much would be read from 82 to 336, past the end of the record.
  if (len > cap) len = cap;
  to.assign(reinterpret_cast<const char*>(b.data() + off + 1), len);
}

}  // namespace

MessageHeader DecodeMessageHeader(Bytes b) {
  MessageHeader h;
  DecodeMessageHeader(b, h);
  return h;
}

void DecodeMessageHeader(Bytes b, MessageHeader& h) {
  // Holds the padded copy of a short record; b may refer to it from the next line on, so it must
  // outlive every read below.
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kMessageHeaderSize, padded);
  std::copy_n(b.begin(), kMessageHeaderSize, h.Raw.begin());
  h.Status = GetU8(b, kStatus);
  h.Number = GetI32(b, kNumber);
  h.DateKey = GetI32(b, kDateKey);
  h.NumberLink = GetI32(b, kNumberLink);
  h.DateKeyLink = GetI32(b, kDateKeyLink);
  h.FirstBlock = GetI32(b, kFirstBlock);
  AssignText(b, kFrom, kMessageNameCapacity, h.From);
  AssignText(b, kTo, kMessageNameCapacity, h.To);
  AssignText(b, kSubject, kSubjectCapacity, h.Subject);
  h.Hour = GetU8(b, kHour);
  h.Minute = GetU8(b, kMinute);
  h.Year = GetU8(b, kYear);
  h.Month = GetU8(b, kMonth);
  h.Day = GetU8(b, kDay);
  h.ReplyCount = GetI32(b, kReplyCount);
  h.PrevNumber = GetI32(b, kPrevNumber);
  h.NextNumber = GetI32(b, kNextNumber);
  h.ThreadPrev = GetI32(b, kThreadPrev);
  h.ThreadNext = GetI32(b, kThreadNext);
  h.ThreadFirst = GetI32(b, kThreadFirst);
  h.ThreadLast = GetI32(b, kThreadLast);
  h.ReplyTo = GetI32(b, kReplyTo);
  h.RecipientPrev = GetI32(b, kRecipientPrev);
  h.RecipientNext = GetI32(b, kRecipientNext);
  h.NextRecord = GetI32(b, kNextRecord);
  h.RecipientNextRecord = GetI32(b, kRecipientNextRecord);
}

// The result has no Raw or text, so it can't be turned back into a record.
HeaderLinks DecodeHeaderLinks(Bytes b) {
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kMessageHeaderSize, padded);
  HeaderLinks l;
  l.Status = GetU8(b, kStatus);
  l.Number = GetI32(b, kNumber);
  l.NumberLink = GetI32(b, kNumberLink);
  l.NextRecord = GetI32(b, kNextRecord);
  return l;
}

void EncodeMessageHeader(const MessageHeader& h, MutableBytes b) {
  assert(b.size() >= kMessageHeaderSize);
  // Must come first: the text fields below are compared with what already lies in b. h.Raw itself
  // stays as last decoded.
  std::copy(h.Raw.begin(), h.Raw.end(), b.begin());
  PutU8(b, kStatus, h.Status);
  PutI32(b, kNumber, h.Number);
  PutI32(b, kDateKey, h.DateKey);
  PutI32(b, kNumberLink, h.NumberLink);
  PutI32(b, kDateKeyLink, h.DateKeyLink);
  PutI32(b, kFirstBlock, h.FirstBlock);
  // Text fields keep their unused tails as read unless their value changed,
  // so a header read and written back is byte for byte the same.
  PutShortStringIfChanged(b, kFrom, kMessageNameCapacity, h.From);
  PutShortStringIfChanged(b, kTo, kMessageNameCapacity, h.To);
  PutShortStringIfChanged(b, kSubject, kSubjectCapacity, h.Subject);
  PutU8(b, kHour, h.Hour);
  PutU8(b, kMinute, h.Minute);
  PutU8(b, kYear, h.Year);
  PutU8(b, kMonth, h.Month);
  PutU8(b, kDay, h.Day);
  PutI32(b, kReplyCount, h.ReplyCount);
  PutI32(b, kPrevNumber, h.PrevNumber);
  PutI32(b, kNextNumber, h.NextNumber);
  PutI32(b, kThreadPrev, h.ThreadPrev);
  PutI32(b, kThreadNext, h.ThreadNext);
  PutI32(b, kThreadFirst, h.ThreadFirst);
  PutI32(b, kThreadLast, h.ThreadLast);
  PutI32(b, kReplyTo, h.ReplyTo);
  PutI32(b, kRecipientPrev, h.RecipientPrev);
  PutI32(b, kRecipientNext, h.RecipientNext);
  PutI32(b, kNextRecord, h.NextRecord);
  PutI32(b, kRecipientNextRecord, h.RecipientNextRecord);
}

}  // namespace owlgate
