// OWLGATE.USR: finding, creating and writing back the caller's record.
#include "door/settings_file.h"

#include <array>
#include <vector>

#include "door/door_config.h"
#include "door/user_settings.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace owlgate {
namespace {

constexpr char kUserFileName[] = "OWLGATE.USR";
constexpr size_t kCallerNameCap = 25;

// Nodes serialise the find-or-append on one byte far past any real record
// (2^31 - 1 / 38 records), so no node's scan can miss a record another node
// is about to append. Region locks on a range past the end of file are fine.
constexpr uint32_t kCreationLockOffset = 0x7FFFFFF0;
constexpr uint32_t kCreationLockLength = 1;
// The lock is held for one scan and one write; waiting longer than this
// means something is badly wrong, and then the door goes on unlocked, as
// it does where the file system has no locking.
constexpr uint32_t kLockWaitTicks = 182;  // about 10 s

void CheckIo(int err) {
  if (err != platform::kDosOk) platform::RuntimeStop(err);
}

bool LockForCreation(platform::DosFile& file) {
  auto& clock = platform::GetClock();
  const uint32_t start = clock.Ticks();
  for (;;) {
    int err = file.Lock(kCreationLockOffset, kCreationLockLength);
    if (err == platform::kDosOk) return true;
    if (err != platform::kDosLockViolation) return false;
    if (clock.Ticks() - start > kLockWaitTicks) return false;
    clock.Yield();
  }
}

UserSettings NewRecord(std::string_view caller_name, int32_t record_number) {
  UserSettings s;
  s.CallerName = std::string(caller_name.substr(0, kCallerNameCap));
  // A record made on a Sunday starts on Friday's day code, so the first
  // Blue Wave packet of the week is not named like last week's.
  s.LastPacketDay = platform::GetClock().Now().DayOfWeek == 0 ? 5 : 0;
  s.PacketSequence = 1;
  s.RecordNumber = record_number;
  s.Archiver = Config().NewCallerDefaultA;
  s.Protocol = Config().NewCallerDefaultB;
  s.PacketType = kPacketBlueWave;
  s.MaxPacketSizeK = 0;
  return s;
}

}  // namespace

void LoadUserSettings(std::string_view caller_name) {
  const std::string key(caller_name.substr(0, kCallerNameCap));
  platform::DosFile file;
  int err = file.Open(kUserFileName);
  if (err == platform::kDosFileNotFound) {
    // Appending nothing creates the file without truncating one that
    // another node created a moment ago (Create would empty it).
    CheckIo(platform::AppendToFile(kUserFileName, ""));
    err = file.Open(kUserFileName);
  }
  CheckIo(err);

  const bool locked = LockForCreation(file);
  int64_t size = 0;
  CheckIo(file.Size(size));
  const int64_t count = size / static_cast<int64_t>(kUserSettingsSize);
  std::vector<uint8_t> all(static_cast<size_t>(count) * kUserSettingsSize);
  if (!all.empty()) {
    CheckIo(file.Seek(0));
    CheckIo(file.Read(all.data(), all.size()));
  }
  for (int64_t n = 0; n < count; ++n) {
    Bytes record(all.data() + n * static_cast<int64_t>(kUserSettingsSize), kUserSettingsSize);
    UserSettings s = DecodeUserSettings(record);
    if (s.CallerName == key) {
      // The record's position is authoritative: a stored number that
      // disagrees (older races) must not make a save land on another
      // caller's record.
      s.RecordNumber = static_cast<int32_t>(n);
      if (locked) file.Unlock(kCreationLockOffset, kCreationLockLength);
      Settings() = s;
      return;
    }
  }

  // A torn record at the end (a write cut short) is overwritten.
  UserSettings s = NewRecord(key, static_cast<int32_t>(count));
  std::array<uint8_t, kUserSettingsSize> record{};
  EncodeUserSettings(s, record);
  CheckIo(file.Seek(count * static_cast<int64_t>(kUserSettingsSize)));
  CheckIo(file.Write(record.data(), record.size()));
  if (locked) file.Unlock(kCreationLockOffset, kCreationLockLength);
  Settings() = s;
}

void SaveUserSettings() {
  platform::DosFile file;
  if (file.Open(kUserFileName) != platform::kDosOk) return;
  const UserSettings& s = Settings();
  std::array<uint8_t, kUserSettingsSize> record{};
  EncodeUserSettings(s, record);
  CheckIo(
      file.Seek(static_cast<int64_t>(s.RecordNumber) * static_cast<int64_t>(kUserSettingsSize)));
  CheckIo(file.Write(record.data(), record.size()));
}

}  // namespace owlgate
