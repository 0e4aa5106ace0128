// Keyed BBS files as unbalanced binary search trees whose nodes are the
// records themselves (SUBBOARD.SL2, a subboard's .MBR file).
//
// File layout: bytes 0..11 FileHeader (shared_file.h); bytes 12..23
// TreeHeader; records from the data offset.
//   TreeHeader:  12 i32 root record (0 = empty)
//                16 i32 not used by the door; rewritten unchanged
//                20 i32 number of records in the tree
//   Node prefix: 0 u8 status, 1 i32 left child (smaller keys), 5 i32 right
//                child (greater keys); 0 = none.
//
// The key order is not stored: every operation takes a compare function,
// compare(key, node) = 0 when key < node (go left), 1 when equal, 2 when
// greater (go right). Keys are unique.
//
// Damage: a link outside 1..RecordCount ends the path there, and no walk
// visits more nodes than the file holds records, so a corrupt or cyclic
// tree cannot hang or crash the door.
#ifndef OWLGATE_SHAREDFILE_MEMBER_TREE_H_
#define OWLGATE_SHAREDFILE_MEMBER_TREE_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/bytes.h"
#include "sharedfile/shared_file.h"

namespace owlgate {

inline constexpr size_t kTreeHeaderOffset = 12;
inline constexpr size_t kTreeHeaderSize = 12;
inline constexpr size_t kTreeRootOffset = 0;  // within the TreeHeader
inline constexpr size_t kTreeUnusedOffset = 4;
inline constexpr size_t kTreeCountOffset = 8;
inline constexpr int32_t kTreeDataOffset = 24;  // first record right after the TreeHeader
inline constexpr size_t kNodeLeftOffset = 1;
inline constexpr size_t kNodeRightOffset = 5;
inline constexpr size_t kNodePrefixSize = 9;

enum TreeCompareResult : int { kTreeLess = 0, kTreeEqual = 1, kTreeGreater = 2 };
using TreeCompare = std::function<int(Bytes key, Bytes node)>;

struct TreeHeader {
  int32_t Root = 0;
  int32_t Unused = 0;
  int32_t Count = 0;
};
// The 12 bytes at file offset 12; fewer read as if zero-padded to them.
TreeHeader DecodeTreeHeader(Bytes bytes);
// REQUIRES: bytes.size() >= kTreeHeaderSize.
void EncodeTreeHeader(const TreeHeader& header, MutableBytes bytes);
TreeHeader ReadTreeHeader(SharedFile& f);
void WriteTreeHeader(SharedFile& f, const TreeHeader& header);

// REQUIRES: node.size() >= kNodePrefixSize.
inline int32_t NodeLeft(Bytes node) { return GetI32(node, kNodeLeftOffset); }
inline int32_t NodeRight(Bytes node) { return GetI32(node, kNodeRightOffset); }
inline void SetNodeLeft(MutableBytes node, int32_t r) { PutI32(node, kNodeLeftOffset, r); }
inline void SetNodeRight(MutableBytes node, int32_t r) { PutI32(node, kNodeRightOffset, r); }

int32_t TreeRoot(SharedFile& f);

struct TreeSearchResult {
  int Result = 0;      // 1 found; else the last comparison (0 or 2), 0 if empty
  int32_t Found = 0;   // the match, or the node to insert under (0: empty tree)
  int32_t Parent = 0;  // the match's parent (0 for the root); else == found
};
// On a match the stored record is copied into `key` (its first
// min(key.size(), RecordSize) bytes).
TreeSearchResult TreeSearch(SharedFile& f, MutableBytes key, const TreeCompare& compare);

// Inserts `record` (links cleared first) at record r, or at a newly
// allocated record when r is 0, under the header lock. Returns the record
// number, or 0 when the key exists (record then holds the stored one) or the
// lock could not be taken. REQUIRES record.size() >= f.RecordSize.
int32_t TreeInsert(SharedFile& f, MutableBytes record, const TreeCompare& compare, int32_t r);
// Unlinks the node matching `key` under the header lock; the record is not
// freed (the caller calls FreeRecord). Returns the unlinked record number
// (0 when none matched or the lock failed).
int32_t TreeDelete(SharedFile& f, Bytes key, const TreeCompare& compare);

// In-order walk (ascending keys) from the root; `visit` gets each record
// number and its contents. Visits at most RecordCount(f) nodes.
void TreeWalk(SharedFile& f, const std::function<void(int32_t r, Bytes record)>& visit);

// Creates an empty tree file (empty TreeHeader at 12, records from 24).
platform::DosStatus CreateTreeFile(std::string_view dos_name, uint16_t record_size,
                                   int32_t data_offset = kTreeDataOffset);

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_MEMBER_TREE_H_
