// OWLGATE.USR: one 38-byte record per caller who has used the door, in
// creation order, numbered from 0.
//
//  0 26 CallerName      ShortString 25 (the key; exact, case-sensitive)
// 26  2 LastPacketDay   u16, 0 Sunday .. 6 Saturday
// 28  1 PacketSequence  u8, 1..9
// 29  4 RecordNumber    i32, this record's own number
// 33  1 Archiver        u8 slot 1..4
// 34  1 Protocol        u8 slot 1..4
// 35  1 PacketType      1 Blue Wave, 2 QWK
// 36  2 MaxPacketSizeK  i16, 0 = no limit
#ifndef OWLGATE_DOOR_USER_SETTINGS_H_
#define OWLGATE_DOOR_USER_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kUserSettingsSize = 38;

enum PacketType : uint8_t { kPacketBlueWave = 1, kPacketQwk = 2 };

struct UserSettings {
  std::string CallerName;  // cap 25
  uint16_t LastPacketDay = 0;
  uint8_t PacketSequence = 1;
  int32_t RecordNumber = 0;
  uint8_t Archiver = 1;
  uint8_t Protocol = 1;
  uint8_t PacketType = kPacketBlueWave;
  int16_t MaxPacketSizeK = 0;
};

// A record shorter than kUserSettingsSize reads as if zero-padded to it.
UserSettings DecodeUserSettings(Bytes record);
// REQUIRES: record.size() >= kUserSettingsSize.
void EncodeUserSettings(const UserSettings& s, MutableBytes record);

// "BlueWave" for 1, "QWK" for 2, "" for anything else.
std::string PacketTypeName(uint8_t type);

// The current caller's settings (LoadUserSettings fills it).
UserSettings& Settings();

}  // namespace owlgate

#endif  // OWLGATE_DOOR_USER_SETTINGS_H_
