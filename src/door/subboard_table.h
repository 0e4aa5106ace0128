// SubboardTable: the subboards the door offers (from OWLGATE.SUB, in its
// order), at most 1000 entries numbered 1..Count, with the per-entry results
// of the new-mail scan.
#ifndef OWLGATE_DOOR_SUBBOARD_TABLE_H_
#define OWLGATE_DOOR_SUBBOARD_TABLE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace owlgate {

inline constexpr int kSubboardTableCapacity = 1000;

struct SubboardTableEntry {
  bool CanRead = false;    // set by the scan; never cleared by it
  bool Networked = false;  // set by the scan; never cleared by it
  std::string Name;        // at most 8 characters; base name of the message base files
  int32_t Total = 0;
  int32_t NewCount = 0;
  int32_t Personal = 0;
  bool Joined = false;
  // Highest message number the packet writer read from this base's
  // BaseHeader when it packed it (0: not packed in this cycle). The lastread
  // update never moves a pointer past it, so mail posted during a transfer
  // stays new.
  int32_t PackedLastNumber = 0;
  bool Packed = false;
};

struct SubboardTable {
  bool Scanned = false;
  std::vector<SubboardTableEntry> Entries;  // entries[0] is entry 1

  int16_t Count() const { return static_cast<int16_t>(Entries.size()); }
  // Entry k, 1-based. REQUIRES 1 <= k <= Count().
  SubboardTableEntry& Entry(int k) { return Entries[static_cast<size_t>(k - 1)]; }
  const SubboardTableEntry& Entry(int k) const { return Entries[static_cast<size_t>(k - 1)]; }
  // Joined, CanRead and NewCount > 0.
  bool OfferedForPacking(int k) const {
    const auto& e = Entry(k);
    return e.Joined && e.CanRead && e.NewCount > 0;
  }
};

// The caller's table, one per door run (built at start-up from OWLGATE.SUB;
// D and U hand it on by reference).
SubboardTable& CallerTable();

}  // namespace owlgate

#endif  // OWLGATE_DOOR_SUBBOARD_TABLE_H_
