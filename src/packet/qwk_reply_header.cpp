#include "packet/qwk_reply_header.h"

#include "common/text.h"

namespace owlgate {
namespace {

std::string_view Field(Bytes block, size_t offset, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(block.data() + offset), size);
}

// A blank-filled text field without the blanks at either end.
std::string Trimmed(Bytes block, size_t offset, size_t size) {
  return Strip('B', ' ', Field(block, offset, size));
}

}  // namespace

bool IsNonPublicQwkStatus(uint8_t status) {
  switch (status) {
    case '*':  // private, unread
    case '+':  // private, read
    case '~':  // comment to the sysop, unread
    case '`':  // comment to the sysop, read
    case '%':  // password protected, unread
    case '^':  // password protected, read
    case '!':  // group password, unread
    case '#':  // group password, read
    case '$':  // group password to all
      return true;
    default:
      return false;
  }
}

int32_t ParseQwkBlockCount(std::string_view field) {
  int32_t value = 0;
  bool any = false;
  for (char c : field) {
    if (c == ' ' || c == '\0') continue;
    if (c < '0' || c > '9') return 0;
    // Six digits at most fit the field, so this cannot overflow; the guard
    // keeps it so for any field width.
    if (value > 99'999'999) return 0;
    value = value * 10 + (c - '0');
    any = true;
  }
  return any ? value : 0;
}

QwkReplyHeader DecodeQwkReplyHeader(Bytes block) {
  std::vector<uint8_t> padded;
  block = WholeRecord(block, kQwkReplyBlockSize, padded);
  QwkReplyHeader h;
  const uint8_t status = GetU8(block, kQwkReplyStatusOffset);
  h.IsPrivate = IsNonPublicQwkStatus(status);
  h.To = UpperStr(Trimmed(block, kQwkReplyToOffset, kQwkReplyFieldSize));
  h.From = UpperStr(Trimmed(block, kQwkReplyFromOffset, kQwkReplyFieldSize));
  h.Subject = Trimmed(block, kQwkReplySubjectOffset, kQwkReplyFieldSize);
  h.BlockCount =
      ParseQwkBlockCount(Field(block, kQwkReplyBlockCountOffset, kQwkReplyBlockCountSize));
  h.Conference = GetU8(block, kQwkReplyConferenceOffset);
  // The same plain decimal rules as the block count.
  h.Reference = ParseQwkBlockCount(Field(block, kQwkReplyReferenceOffset, kQwkReplyReferenceSize));
  return h;
}

}  // namespace owlgate
