// Repair of a free list; see repair_free_lists.h.
#include "msgbase/repair_free_lists.h"

#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace owlgate::repair {
namespace {

using Prefix = std::array<uint8_t, kRecordPrefixSize>;

// Puts record r at the head of f's free list: its prefix first, so that a
// stop between the two writes leaves a leaked free record, never a list
// that runs into a record in use.
void PushFree(SharedFile& f, int32_t r) {
  ReadFileHeader(f);
  FileHeader fh = f.Header();
  Prefix p{};
  ReadPrefix(f, r, p);
  p[0] = kRecordStatusFree;
  PutI32(p, kPrefixNextFreeOffset, fh.FreeHead);
  WritePrefix(f, r, p);
  fh.FreeHead = r;
  f.SetHeader(fh);
  WriteFileHeader(f);
}

}  // namespace

void RepairFreeList(RepairState& s, SharedFile& f, const std::vector<bool>& referenced,
                    const char* what) {
  const int32_t n = RecordCount(f);
  auto used = [&](int32_t r) {
    return static_cast<size_t>(r) < referenced.size() && referenced[static_cast<size_t>(r)];
  };
  std::vector<bool> on(static_cast<size_t>(n) + 1, false);
  ReadFileHeader(f);
  int32_t prev = 0;
  int32_t cur = f.Header().FreeHead;
  while (cur != 0) {
    if (cur < 1 || cur > n || on[static_cast<size_t>(cur)] || used(cur)) {
      if (prev == 0) {
        FileHeader fh = f.Header();
        fh.FreeHead = 0;
        f.SetHeader(fh);
        WriteFileHeader(f);
      } else {
        Prefix p{};
        ReadPrefix(f, prev, p);
        PutI32(p, kPrefixNextFreeOffset, 0);
        WritePrefix(f, prev, p);
      }
      s.Act(f, "free list cut before record " + std::to_string(cur));
      break;
    }
    on[static_cast<size_t>(cur)] = true;
    Prefix p{};
    ReadPrefix(f, cur, p);
    if (p[0] != kRecordStatusFree) {
      p[0] = kRecordStatusFree;
      WritePrefix(f, cur, p);
      s.Act(f,
            std::string(what) + " " + std::to_string(cur) + " on the free list marked free again");
    }
    prev = cur;
    cur = GetI32(p, kPrefixNextFreeOffset);
  }
  for (int32_t r = n; r >= 1; --r) {
    if (on[static_cast<size_t>(r)] || used(r)) continue;
    Prefix p{};
    ReadPrefix(f, r, p);
    const bool leaked = p[0] == kRecordStatusFree;
    PushFree(f, r);
    s.Act(f, std::string(leaked ? "leaked free " : "orphaned ") + what + " " + std::to_string(r) +
                 " returned to the free list");
  }
}

}  // namespace owlgate::repair
