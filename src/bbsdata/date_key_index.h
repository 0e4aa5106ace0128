// A snapshot of a base's DateKey index (hash table B and every header's
// DateKey and table-B link, 8 bytes per header record), so that finding a
// header by DateKey walks its chain in memory instead of reading one header
// record per step. The packet writers look up two keys per message (the
// message replied to, the next in thread order); each lookup through the
// file reads about 1 + N/4096 headers of an N-message base.
//
// Find answers what FindMessageHeader(kByDateKey, key) answers on the file
// as it was read: the same chain rules (a slot from the key's sign, links
// followed only into the file's records, at most one step per record). A
// header another node adds later is not in the snapshot; a lookup through
// the file at the moment of the add could have missed it the same way.
#ifndef OWLGATE_BBSDATA_DATE_KEY_INDEX_H_
#define OWLGATE_BBSDATA_DATE_KEY_INDEX_H_

#include <array>
#include <cstdint>
#include <vector>

#include "bbsdata/shared_file.h"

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
  struct Entry {
    int32_t key = 0;
    int32_t link = 0;
  };
  std::array<int32_t, 1024> table_{};
  std::vector<Entry> entries_;  // record r at r - 1
};

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_DATE_KEY_INDEX_H_
