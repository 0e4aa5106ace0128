// OWLGATE.USR record codec, packet type names and the current caller's
// settings.
#include "door/user_settings.h"

#include "common/door_context.h"

namespace owlgate {
namespace {

// A ShortString is a length byte plus its characters, so the name fills bytes 0 to 25 and the next
// field starts at 26.
constexpr size_t kCallerNameOffset = 0;
constexpr size_t kCallerNameCap = 25;
constexpr size_t kLastPacketDayOffset = 26;
constexpr size_t kPacketSequenceOffset = 28;
// Fields are packed without alignment: this 4-byte number starts at an odd offset and runs up to
// 33.
constexpr size_t kRecordNumberOffset = 29;
constexpr size_t kArchiverOffset = 33;
constexpr size_t kProtocolOffset = 34;
constexpr size_t kPacketTypeOffset = 35;
constexpr size_t kMaxPacketSizeOffset = 36;
// The last field ends the record, 36 + 2 = 38, so changing its offset or the record size alone
// stops the build.
static_assert(kMaxPacketSizeOffset + 2 == kUserSettingsSize);

}  // namespace

UserSettings DecodeUserSettings(Bytes b) {
  std::vector<uint8_t> padded;
  // `padded` lives as long as the reads below, since `b` may refer to it; a 36-byte record thus
  // gives MaxPacketSizeK 0, no limit.
  b = WholeRecord(b, kUserSettingsSize, padded);
  UserSettings s;
  s.CallerName = GetShortString(b, kCallerNameOffset, kCallerNameCap);
  s.LastPacketDay = GetU16(b, kLastPacketDayOffset);
  s.PacketSequence = GetU8(b, kPacketSequenceOffset);
  s.RecordNumber = GetI32(b, kRecordNumberOffset);
  s.Archiver = GetU8(b, kArchiverOffset);
  s.Protocol = GetU8(b, kProtocolOffset);
  s.PacketType = GetU8(b, kPacketTypeOffset);
  s.MaxPacketSizeK = GetI16(b, kMaxPacketSizeOffset);
  return s;
}

void EncodeUserSettings(const UserSettings& s, MutableBytes b) {
  PutShortString(b, kCallerNameOffset, kCallerNameCap, s.CallerName);
  PutU16(b, kLastPacketDayOffset, s.LastPacketDay);
  PutU8(b, kPacketSequenceOffset, s.PacketSequence);
  PutI32(b, kRecordNumberOffset, s.RecordNumber);
  PutU8(b, kArchiverOffset, s.Archiver);
  PutU8(b, kProtocolOffset, s.Protocol);
  PutU8(b, kPacketTypeOffset, s.PacketType);
  PutI16(b, kMaxPacketSizeOffset, s.MaxPacketSizeK);
}

std::string PacketTypeName(uint8_t type) {
  switch (type) {
    case kPacketBlueWave:
      return "BlueWave";
    case kPacketQwk:
      return "QWK";
    default:
      return "";
  }
}

// Changes made through this reference reach OWLGATE.USR only when SaveUserSettings encodes them.
UserSettings& Settings() { return DoorContext::Current().Get<UserSettings>(); }

}  // namespace owlgate
