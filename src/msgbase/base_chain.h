// Walks of a base's chain: from the BaseHeader's first message through each
// header's next-record link (offset 236), in ascending message number,
// reading each header once through a RecordWindow over .HDR.
//
// A walk of the chain finds what looking up each number through hash table
// A finds only where the two indexes agree. VerifyBaseChain proves they do
// for the whole base, so that a caller may take the chain's messages in
// place of the lookups:
//   - the chain's numbers are not negative and strictly ascending (so no
//     record is visited twice and every number has a slot 0..1023);
//   - every header's table-A link names the chain's previous header of the
//     same slot (0 for the first of its slot);
//   - every table-A entry names the chain's last header of its slot (0 for
//     a slot the chain never reaches).
// Then every table-A chain is exactly its slot's headers of the base chain
// in descending order, and a lookup of n finds the chain's header numbered
// n, or nothing when there is none. Anything else (damage, a node appending
// between the walk and the reading of the table) is reported as not sound,
// and the caller falls back to the lookups.
#ifndef OWLGATE_MSGBASE_BASE_CHAIN_H_
#define OWLGATE_MSGBASE_BASE_CHAIN_H_

#include <cstdint>
#include <functional>

#include "common/bytes.h"
#include "msgbase/message_base.h"
#include "sharedfile/record_window.h"

namespace owlgate {

// Called with a header's record number and its 256 bytes; false stops the
// calls (not the checks).
using ChainVisit = std::function<bool(int32_t record, Bytes header)>;

struct ChainRange {
  int32_t After = 0;  // visits messages numbered after < n <= last
  int32_t Last = 0;
  // A header in the range marked free (status FFh) is a disagreement: set
  // when the lookups this walk stands in for skip free records.
  bool FreeBreaks = false;
};

// Walks the whole chain of `base` (open), checking the rules above,
// and calls `visit` (when given) for each header in `range` as it passes.
// True when the base is sound; `start_record` is then the record of the
// chain's first header above range.After (0: none). Calls made before a
// false result are not to be trusted.
bool VerifyBaseChain(MessageBase& base, RecordWindow& hdr, const ChainRange& range,
                     const ChainVisit* visit, int32_t& start_record);

// Proves what VerifyBaseChain proves, for `range` only, without reading
// the chain below it: walks the chain from `start_record` (the record a
// lookup of range.After + 1 found) to its end, then reads through `probe`
// only the header each hash slot's table-A chain reaches below the walked
// part. The lookups of numbers in the range then find exactly the walked
// headers in the range when
//   - the walked numbers start above range.After and strictly ascend;
//   - every walked header's table-A link names the walk's previous header
//     of its slot, except the first of each slot, whose link is 0 or
//     names a header numbered at most range.After (a lookup of a number
//     in the range stops there);
//   - every table-A entry names the walk's last header of its slot, or,
//     for a slot the walk never reaches, is 0 or names a header numbered
//     at most range.After.
// What lies below the range is not looked at, so damage there, which no
// lookup in the range meets, is not noticed. Calls `visit` (when given) as
// VerifyBaseChain does. REQUIRES range.After >= 0 and !range.FreeBreaks.
enum class AboveProof {
  kSound,
  kNotSound,  // damage, or an append meanwhile; the visits are not to be trusted
  // The walk was whole and its visits stand if the base is sound, but the
  // headers below lie too scattered to read in a few runs: the whole chain
  // is to be proven instead (VerifyBaseChain).
  kScattered,
};
AboveProof VerifyChainAbove(MessageBase& base, RecordWindow& hdr, RecordWindow& probe,
                            const ChainRange& range, int32_t start_record, const ChainVisit* visit);

enum class ChainEnd {
  kDone,     // reached the chain's end or a number above range.Last
  kStopped,  // visit returned false
  kBroken,   // a header that breaks the rules: nothing from it was visited
};

// Follows the chain from `start_record` (a record VerifyBaseChain gave for
// the same range) and calls `visit` for each header in the range, checking
// as it goes the rules that it can see from this part of the chain.
// `last_visited` is the number of the last header visited (range.After when
// none was).
ChainEnd FollowBaseChain(RecordWindow& hdr, int32_t start_record, const ChainRange& range,
                         const ChainVisit& visit, int32_t& last_visited);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_BASE_CHAIN_H_
