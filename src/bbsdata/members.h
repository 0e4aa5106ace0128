// Subboard members: the .MBR file of a subboard, a file tree
// (member_tree.h) of 128-byte MemberRecords keyed by member name.
//
// MemberRecord (bytes not listed are 0 in records the door creates and are
// otherwise kept as read):
//      0  u8          status
//      1  i32         left link
//      5  i32         right link
//     17  string[25]  member name, upper case (letters a..z folded); the key
//     43  3 bytes     join date: year mod 100, month, day
//     46  3 bytes     second date, same form (the join date on creation)
//     49  i32         LastRead: highest message number read
//     53  i32         FirstPersonal: first personal message (0 = none)
//     57  i32         LastPersonal: last personal message (0 = none)
// Key order: names as byte strings, a proper prefix first.
//
// Every operation takes the .MBR file it works on; a file that is not open
// counts as "not a member" (0 / false). The caller's own record in a file is
// a CallerMembership held by whoever reads and moves the caller's lastread
// there (a download's mail base), so bases open at once keep theirs apart.
#ifndef OWLGATE_BBSDATA_MEMBERS_H_
#define OWLGATE_BBSDATA_MEMBERS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbsdata/user_file.h"
#include "common/bytes.h"
#include "platform/dos_error.h"
#include "sharedfile/shared_file.h"

namespace owlgate {

inline constexpr size_t kMemberRecordSize = 128;
inline constexpr size_t kMemberNameOffset = 17;
inline constexpr size_t kMemberNameCapacity = 25;
inline constexpr size_t kMemberJoinDateOffset = 43;
inline constexpr size_t kMemberSecondDateOffset = 46;
inline constexpr size_t kMemberLastReadOffset = 49;
inline constexpr size_t kMemberFirstPersonalOffset = 53;
inline constexpr size_t kMemberLastPersonalOffset = 57;

struct MemberRecord {
  uint8_t Status = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  std::string Name;  // cap 25
  std::array<uint8_t, 3> JoinDate{};
  std::array<uint8_t, 3> SecondDate{};
  int32_t LastRead = 0;
  int32_t FirstPersonal = 0;
  int32_t LastPersonal = 0;
  // The record as read, so an encode keeps the bytes the door does not know.
  std::array<uint8_t, kMemberRecordSize> Raw{};
};

// A record shorter than kMemberRecordSize reads as if zero-padded to it.
MemberRecord DecodeMemberRecord(Bytes record);
// REQUIRES: record.size() >= kMemberRecordSize.
void EncodeMemberRecord(const MemberRecord& member, MutableBytes record);

// Upper-cases letters a..z only and cuts to 25 characters: the key form.
std::string MemberKey(std::string_view name);
int MemberNameCompare(Bytes key, Bytes node);

// 0 when the name (upper-cased, cut to 25) is not a member or the file is
// not open; otherwise the record number, the record read into `member`.
int32_t FindMember(SharedFile& mbr, std::string_view name, MemberRecord& member);
// Both do nothing for r <= 0 or a file that is not open.
void ReadMember(SharedFile& mbr, MemberRecord& member, int32_t r);
void WriteMember(SharedFile& mbr, const MemberRecord& member, int32_t r);
// Creates a member record for `user` (name upper-cased, dates today, the rest
// zero); the record number, or 0 when already a member (member then holds
// the stored record) or the file is not open.
int32_t JoinSubboard(SharedFile& mbr, const UserRecord& user, MemberRecord& member);
// Removes the member and frees its record; false when not a member.
bool UnjoinSubboard(SharedFile& mbr, std::string_view name);

// The caller's record in one .MBR file and its record number (0 = not a
// member).
struct CallerMembership {
  int32_t Number = 0;
  MemberRecord Record;
};

// The caller's membership in `mbr` (Number 0 when not a member or the file
// is not open).
CallerMembership FindCallerMembership(SharedFile& mbr, std::string_view name);
// Stores n as the caller's lastread, re-reading the record under the .MBR
// header lock and writing only when it differs. Nothing for Number 0; a
// record that no longer holds the caller (freed, or reused for another
// member by another node) is left alone and Number becomes 0.
void SetLastRead(SharedFile& mbr, CallerMembership& membership, int32_t n);

// Creates an empty .MBR file (128-byte records, tree header).
platform::DosStatus CreateMemberFile(std::string_view dos_name);

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_MEMBERS_H_
