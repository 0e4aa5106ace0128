// The hash chains of a base under repair; see repair_hash_chains.h.
#include "msgbase/repair_hash_chains.h"

namespace owlgate::repair {
namespace {

int32_t KeyOf(HeaderKey by, const MessageHeader& h) {
  return by == HeaderKey::kNumber ? h.Number : h.DateKey;
}

int32_t LinkOf(HeaderKey by, const MessageHeader& h) {
  return by == HeaderKey::kNumber ? h.NumberLink : h.DateKeyLink;
}

}  // namespace

// The slot is read from the base while links come from the headers in t.All, so a link changed
// there counts at once. A chain broken before r gives false, and FindUnfinished then treats r as
// unfinished.
bool InHashChain(const HeaderTable& t, HeaderKey by, int32_t r) {
  const MessageHeader& h = t.All[static_cast<size_t>(r)];
  int32_t cur = ReadHashEntry(*t.Base, by, HashSlot(KeyOf(by, h)));
  for (int32_t steps = 0; cur >= 1 && cur <= t.Count && steps < t.Count; ++steps) {
    if (cur == r) return true;
    cur = LinkOf(by, t.All[static_cast<size_t>(cur)]);
  }
  return false;
}

// When the walk does not reach r nothing is written, so UnlinkUnfinished can call this for both
// tables even if r entered just one.
void UnlinkFromHashChain(HeaderTable& t, HeaderKey by, int32_t r) {
  const MessageHeader& h = t.All[static_cast<size_t>(r)];
  const int slot = HashSlot(KeyOf(by, h));
  const int32_t link = LinkOf(by, h);
  int32_t prev = 0;
  int32_t cur = ReadHashEntry(*t.Base, by, slot);
  for (int32_t steps = 0; cur >= 1 && cur <= t.Count && steps < t.Count; ++steps) {
    if (cur == r) {
      if (prev == 0) {
        WriteHashEntry(*t.Base, by, slot, link);
      } else {
        // With slot -> 7 -> 4 -> 2 and r = 4, prev is 7 and its link becomes 2; record 4 keeps its
        // own link.
        MessageHeader& p = t.All[static_cast<size_t>(prev)];
        (by == HeaderKey::kNumber ? p.NumberLink : p.DateKeyLink) = link;
        t.Write(prev);
      }
      return;
    }
    prev = cur;
    cur = LinkOf(by, t.All[static_cast<size_t>(cur)]);
  }
}

}  // namespace owlgate::repair
