// A subboard's message base: three shared files named after the subboard in
// the directory its SubboardEntry gives (used as stored, relative to the
// current directory): N.HDR, N.MSG and N.MBR.
//
// .HDR layout:
//      0..11    FileHeader (record size 256)
//     12..139   BaseHeader (base_header.h)
//    140..4235  hash table A: 1024 x i32, slot i = first header record whose
//               message number mod 1024 = i (0 = none)
//   4236..8331  hash table B: the same by DateKey mod 1024
//   from the data offset (at least 8332): MessageHeader records (256 bytes)
// Each hash chain runs through the headers' link fields in strictly
// descending key order; a key's slot is key mod 1024 with the remainder
// taking the key's sign (a negative remainder is no slot: such a key is
// never found).
// .MSG: TextBlock records (256 bytes, text_block.h). .MBR: members.h.
//
// Every operation takes the MessageBase it works on, so one run may keep
// several bases open at once (the reply import holds one per subboard). A
// MessageBase closes its files when it is destroyed; the exit hook that
// InitMessageBaseLayer installs closes every base still alive, since the
// ways out of the program skip destructors (platform/exit.h) and a header
// lock is given back explicitly rather than left to the host. Callers hold
// the .HDR header lock around any sequence that changes hash chains or the
// BaseHeader, and WriteMessageText takes the .MSG lock itself; lock order
// is .HDR, .MSG, .MBR, and no operation holds locks of two bases at once. Readers take no lock: a
// reader meeting another node's half-done insertion simply misses a key.
//
// Damaged files never hang or crash a reader: every chain walk (hash chains,
// text chains) visits at most as many records as the file holds and stops at
// a link outside the file, using what it read so far.
#ifndef OWLGATE_MSGBASE_MESSAGE_BASE_H_
#define OWLGATE_MSGBASE_MESSAGE_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/base_header.h"
#include "platform/dos_error.h"
#include "msgbase/line_list.h"
#include "msgbase/message_header.h"
#include "sharedfile/record_window.h"
#include "sharedfile/shared_file.h"

namespace owlgate {

// Bits of OpenMessageBase's `parts`.
inline constexpr int kBasePartHeaders = 1;  // .HDR
inline constexpr int kBasePartText = 2;     // .MSG
inline constexpr int kBasePartMembers = 4;  // .MBR
inline constexpr int kBasePartAll = 7;

inline constexpr int kHashSlots = 1024;
inline constexpr int64_t kHashTableAPosition = 140;   // by message number
inline constexpr int64_t kHashTableBPosition = 4236;  // by DateKey
inline constexpr int32_t kHeaderDataOffset = 8332;    // first header record

// What a header is found by, and so which hash table holds it: the message
// number (table A) or the DateKey (table B).
enum class HeaderKey { kNumber, kDateKey };

struct OpenBaseRegistry;

// One subboard's base. Made closed; it enters the current context's list of
// live bases, which the exit hook closes, and leaves it when destroyed.
class MessageBase {
 public:
  MessageBase();
  ~MessageBase();  // closes the files
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  SharedFile Hdr{LockOrder::kHdr};
  SharedFile Msg{LockOrder::kMsg};
  SharedFile Mbr{LockOrder::kMbr};
  std::string Name;   // the subboard's name (cap 8)
  BaseHeader Header;  // as last read (at open; refreshed by SaveMessage)

 private:
  std::weak_ptr<OpenBaseRegistry> registry_;  // the list this base is in
};

// Start-up of the layer: installs the exit hook that closes every live
// base. Idempotent.
void InitMessageBaseLayer();

// Opens into `base` the requested files of subboard `name`, which must be
// in the subboard list under exactly that name (any other name fails).
// Whatever `parts` asks for, what `base` held before is closed first, so a
// base never mixes the files of two subboards. With part 1 the BaseHeader is read and
// its access level, flags, description and post flags are copied into the
// subboard's entry. A file skipped because an earlier one failed stays
// closed. True when every requested file opened. Files whose geometry the
// door cannot use (header and text records other than 256 bytes, member
// records under 128, a header data offset below 8332) count as failing to
// open.
bool OpenMessageBase(MessageBase& base, std::string_view name, int parts);
// The same with the directory given directly (tools and tests; no subboard
// entry is updated).
bool OpenMessageBaseAt(MessageBase& base, std::string_view directory, std::string_view name,
                       int parts);
// Closes whichever of the base's files are open (their locks given back).
void CloseMessageBase(MessageBase& base);

// The BaseHeader (128 bytes at byte 12 of .HDR) into / from base.Header.
// REQUIRE the .HDR file open; the caller holds the .HDR lock when writing.
void ReadBaseHeader(MessageBase& base);
void WriteBaseHeader(MessageBase& base);

// key mod 1024 with the sign of the key (C++ % semantics): -1023..1023.
int HashSlot(int32_t key);
// Hash-table entries: table A (HeaderKey::kNumber) or B (HeaderKey::kDateKey).
// A slot outside 0..1023 reads as 0 and is never written.
int32_t ReadHashEntry(MessageBase& base, HeaderKey table, int slot);
void WriteHashEntry(MessageBase& base, HeaderKey table, int slot, int32_t record);

// One header record of .HDR.
void ReadHeaderRecord(MessageBase& base, int32_t r, MessageHeader& header);
void WriteHeaderRecord(MessageBase& base, int32_t r, const MessageHeader& header);
// Header records in the .HDR file (RecordCount).
int32_t HeaderRecordCount(MessageBase& base);

// Creates (or truncates) an empty base N.HDR / N.MSG / N.MBR in `directory`
// with the given BaseHeader (its counters as given). For the tools and
// tests that make bases; the door never creates one.
platform::DosStatus CreateMessageBase(std::string_view directory, std::string_view name, const BaseHeader& header);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_MESSAGE_BASE_H_
