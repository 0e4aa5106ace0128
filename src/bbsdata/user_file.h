// The BBS's user file USER.SL2: a SharedFile whose record size comes from its
// header; the door's buffer holds 256 bytes, so a file with longer records is
// refused (OpenUserFile fails) rather than read past the buffer.
//
// UserRecord fields used by the door (offsets in the record):
//     17  string[25]  Name           member name in every subboard
//    202  4 bytes     AccessFlags    flag k = bit (k mod 8) of byte (k div 8)
//    206  u16         SecurityLevel
#ifndef OWLGATE_BBSDATA_USER_FILE_H_
#define OWLGATE_BBSDATA_USER_FILE_H_

#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "sharedfile/shared_file.h"

namespace owlgate {

inline constexpr size_t kUserRecordBufferSize = 256;
inline constexpr size_t kUserNameOffset = 17;
inline constexpr size_t kUserNameCapacity = 25;
inline constexpr size_t kUserAccessFlagsOffset = 202;
inline constexpr size_t kUserSecurityLevelOffset = 206;
// Smallest record that holds every field the door reads.
inline constexpr size_t kUserRecordMinimumSize = 208;

// A set of 32 flags, as stored: flag k (0..31) is bit k of the little-endian
// 32-bit value (bit k mod 8 of byte k div 8).
using FlagSet = uint32_t;
inline bool HasFlag(FlagSet set, int k) { return k >= 0 && k < 32 && ((set >> k) & 1u) != 0; }
inline FlagSet WithFlag(FlagSet set, int k) { return (k >= 0 && k < 32) ? (set | (1u << k)) : set; }
// True when every flag of `required` is in `held`.
inline bool HasAllFlags(FlagSet held, FlagSet required) { return (required & ~held) == 0; }

struct AccessRights {
  FlagSet Flags = 0;
  uint16_t Level = 0;
};

struct UserRecord {
  std::string Name;  // cap 25, as stored
  FlagSet AccessFlags = 0;
  uint16_t SecurityLevel = 0;
  // The whole record as read (256 bytes; bytes past the file's record size
  // are 0) so an encode preserves the fields the door does not know.
  std::array<uint8_t, kUserRecordBufferSize> Raw{};

  AccessRights Rights() const { return AccessRights{AccessFlags, SecurityLevel}; }
};

// A record shorter than kUserRecordMinimumSize reads as if zero-padded to
// it.
UserRecord DecodeUserRecord(Bytes record);
// Writes raw, then the fields over it, into `record` (its first
// min(record.size(), 256) bytes). REQUIRES record.size() >= kUserRecordMinimumSize.
void EncodeUserRecord(const UserRecord& user, MutableBytes record);

// Start-up: the user-file object closed, its buffer zeroed, and an exit hook
// that closes USER.SL2 installed (once).
void InitUserFileLayer();
// Opens DataDirectory() + "USER.SL2"; false when it does not open or its
// record size is 0 or above 256.
bool OpenUserFile();
void CloseUserFile();
SharedFile& UserFile();

// Record n of USER.SL2 into the 256-byte buffer (zero-filled past the file's
// record size).
void ReadUserRecord(std::array<uint8_t, kUserRecordBufferSize>& buffer, int32_t n);
// The same, decoded.
UserRecord ReadUser(int32_t n);

// The caller on this node, read once at start-up (session fills it).
UserRecord& CallerUser();

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_USER_FILE_H_
