// The subboard directory SUBBOARD.SL2, a file tree (member_tree.h) of
// SubboardRecords keyed by the subboard's short name, loaded into memory as
// a list in ascending name order.
//
// SubboardRecord (record size from the file's header; at least 145 bytes):
//      0  u8          status
//      1  i32         left link
//      5  i32         right link
//     17  string[8]   name (the tree key)
//     26  string[40]  directory of the message base files, a file-name
//                     prefix used as stored (the room before offset 67
//                     holds a length byte and 40 characters)
//     67  string[40]  description
//    108  u16         access level: lowest security level that may use it
//    110  4 bytes     access flags: all must be held to use it
//    141  4 bytes     postFlags: all must be held to post in it
#ifndef OWLGATE_BBSDATA_SUBBOARD_LIST_H_
#define OWLGATE_BBSDATA_SUBBOARD_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/user_file.h"
#include "common/bytes.h"
#include "platform/dos_error.h"
#include "sharedfile/shared_file.h"

namespace owlgate {

inline constexpr size_t kSubboardNameOffset = 17;
inline constexpr size_t kSubboardNameCapacity = 8;
inline constexpr size_t kSubboardDirectoryOffset = 26;
inline constexpr size_t kSubboardDirectoryCapacity = 40;
inline constexpr size_t kSubboardDescriptionOffset = 67;
inline constexpr size_t kSubboardDescriptionCapacity = 40;
inline constexpr size_t kSubboardAccessLevelOffset = 108;
inline constexpr size_t kSubboardAccessFlagsOffset = 110;
inline constexpr size_t kSubboardPostFlagsOffset = 141;
inline constexpr size_t kSubboardRecordMinimumSize = 145;
// The record size owlgate-bbs gives the files it creates.
inline constexpr uint16_t kSubboardRecordDefaultSize = 160;

// Levels at or above this pass every subboard test.
inline constexpr uint16_t kSysopLevel = 254;

struct SubboardEntry {
  std::string Name;         // cap 8
  std::string Directory;    // cap 40
  std::string Description;  // cap 40
  uint16_t AccessLevel = 0;
  FlagSet AccessFlags = 0;
  FlagSet postFlags = 0;
};

// A record shorter than kSubboardRecordMinimumSize reads as if zero-padded
// to it; EncodeSubboardRecord REQUIRES record.size() >=
// kSubboardRecordMinimumSize. Links and status are not part of the entry;
// EncodeSubboardRecord leaves bytes 0..16 and every byte it does not own
// unchanged.
SubboardEntry DecodeSubboardRecord(Bytes record);
void EncodeSubboardRecord(const SubboardEntry& entry, MutableBytes record);

// Tree order of SUBBOARD.SL2: names compared as byte strings.
int SubboardNameCompare(Bytes key, Bytes node);

// Discards the list and reads DataDirectory() + "SUBBOARD.SL2" into a new
// one; an unreadable file leaves it empty (no message).
void LoadSubboardList();
// The current list, in name order. Entries stay put until the next load.
std::vector<SubboardEntry>& SubboardList();
// Exact match, else the first name (in order) that begins with `name`, else
// the first that contains it; nullptr when none. Case-sensitive.
SubboardEntry* FindSubboard(std::string_view name);
// The entry named exactly `name`, or nullptr: the door offers, packs, posts
// to and joins only subboards found under their exact name.
SubboardEntry* FindExactSubboard(std::string_view name);

bool CanAccessSubboard(const SubboardEntry* entry, const AccessRights& rights);
// The same test with postFlags in place of the access flags.
bool CanPostSubboard(const SubboardEntry* entry, const AccessRights& rights);

// Creates an empty SUBBOARD.SL2-style tree file (tools and tests).
platform::DosStatus CreateSubboardFile(std::string_view dos_name,
                                       uint16_t record_size = kSubboardRecordDefaultSize);
// Inserts one subboard into an open tree file; the record number, or 0 when
// the name exists already. REQUIRES f.RecordSize >= kSubboardRecordMinimumSize.
int32_t AddSubboard(SharedFile& f, const SubboardEntry& entry);

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_SUBBOARD_LIST_H_
