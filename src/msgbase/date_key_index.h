// A snapshot of a base's DateKey index (hash table B and every header's
// DateKey and table-B link, 8 bytes per header record), so that finding a
// header by DateKey walks its chain in memory instead of reading one header
// record per step. The packet writers look up two keys per message (the
// message replied to, the next in thread order); each lookup through the
// file reads about 1 + N/4096 headers of an N-message base.
//
// Find answers what FindMessageHeader(HeaderKey::kDateKey, key) answers on the file
// as it was read: the same chain rules (a slot from the key's sign, links
// followed only into the file's records, at most one step per record). A
// header another node adds later is not in the snapshot; a lookup through
// the file at the moment of the add could have missed it the same way.
//
// A sound chain holds its keys in falling order, so Build keeps each such
// slot's chain as a list of records searched by halving (about log2(N/1024)
// steps instead of N/2048 on average); a slot whose chain does not fall
// strictly (damaged: a loop, a key out of order) is walked as the file is.
// Memory: 12 bytes a record while building, 8 after (16 when a slot is
// walked).
#ifndef OWLGATE_MSGBASE_DATE_KEY_INDEX_H_
#define OWLGATE_MSGBASE_DATE_KEY_INDEX_H_

#include <array>
#include <cstdint>
#include <vector>

#include "sharedfile/shared_file.h"

namespace owlgate {

class DateKeyIndex {
 public:
  // A base with more header records keeps its lookups on the file: the
  // snapshot's memory (8 bytes a record, 2 MiB here) stays bounded whatever
  // a damaged file claims.
  static constexpr int32_t kMaxRecords = 262144;

  // Reads table B and the header records of the open .HDR file `hdr` in
  // large runs. False (nothing kept) when the file has more than
  // kMaxRecords records.
  bool Build(SharedFile& hdr);
  // The record whose header has DateKey `key`, as the chain finds it; 0
  // when there is none.
  int32_t Find(int32_t key) const;

 private:
  // The chain from table_[slot] through links_, as Find walked it before.
  int32_t WalkChain(int slot, int32_t key) const;

  std::array<int32_t, 1024> table_{};
  // DateKey of record r at r - 1 and its table-B link; both dropped when no
  // slot walks.
  std::vector<int32_t> keys_;
  std::vector<int32_t> links_;
  // Slot s's falling chain, in chain order: its records at chain_[start_[s]]
  // up to chain_[end_[s]], their keys at the same places of chain_keys_;
  // kWalked marks a slot walked through links_.
  static constexpr int32_t kWalked = -1;
  std::array<int32_t, 1024> start_{};
  std::array<int32_t, 1024> end_{};
  std::vector<int32_t> chain_;
  std::vector<int32_t> chain_keys_;
};

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_DATE_KEY_INDEX_H_
