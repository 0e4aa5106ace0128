// OWLGATE.USR: finding, creating and writing back the caller's record.
#include "door/settings_file.h"

#include <array>
#include <vector>

#include "door/door_config.h"
#include "door/door_log.h"
#include "door/user_settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "terminal/output.h"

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

// The caller is told, and the operator and the log get one line, when the
// settings could not be written; they stay in effect for this call.
// `kept`: the record on disk is still the old one, whole.
void ReportNotSaved(const std::string& caller, int err, bool kept) {
  const std::string why = platform::DosErrorText(err);
  const std::string line = std::string(kUserFileName) + " (" +
                           platform::HostPathForMessage(kUserFileName) +
                           "): cannot save the settings of " + caller + ": " + why +
                           (kept ? "; the old record is kept" : "; the record may be damaged");
  platform::OperatorMessage("owlgate: " + line);
  LogNodeLine(line + ".");
  PrintLine("");
  SetColor(kLightRed);
  PrintLine(" Your settings could not be saved: " + why + ". They hold for this call.");
}

}  // namespace

void LoadUserSettings(std::string_view caller_name) {
  const std::string key(caller_name.substr(0, kCallerNameCap));
  platform::DosFile file;
  int err = file.Open(kUserFileName);
  if (err == platform::kDosFileNotFound) {
    // Appending nothing creates the file without truncating one that
    // another node created a moment ago (Create would empty it).
    platform::StopOnError(platform::AppendToFile(kUserFileName, ""));
    err = file.Open(kUserFileName);
  }
  platform::StopOnError(err);

  const bool locked = LockForCreation(file);
  int64_t size = 0;
  platform::StopOnError(file.Size(size));
  const int64_t count = size / static_cast<int64_t>(kUserSettingsSize);
  std::vector<uint8_t> all(static_cast<size_t>(count) * kUserSettingsSize);
  if (!all.empty()) {
    platform::StopOnError(file.Seek(0));
    platform::StopOnError(file.Read(all.data(), all.size()));
  }
  for (int64_t n = 0; n < count; ++n) {
    Bytes record(all.data() + n * static_cast<int64_t>(kUserSettingsSize), kUserSettingsSize);
    UserSettings s = DecodeUserSettings(record);
    if (s.CallerName == key) {
      // The record's position is authoritative: a stored number that
      // disagrees (older races) must not make a save land on another
      // caller's record.
      s.RecordNumber = static_cast<int32_t>(n);
      if (locked) (void)file.Unlock(kCreationLockOffset, kCreationLockLength);
      Settings() = s;
      return;
    }
  }

  // A torn record at the end (a write cut short) is overwritten.
  UserSettings s = NewRecord(key, static_cast<int32_t>(count));
  std::array<uint8_t, kUserSettingsSize> record{};
  EncodeUserSettings(s, record);
  const int64_t at = count * static_cast<int64_t>(kUserSettingsSize);
  platform::StopOnError(file.Seek(at));
  const int err_write = file.Write(record.data(), record.size());
  // A new record that cannot be written (a full disk) is not worth ending
  // the call for: the caller is told, the file goes back to its whole
  // records, and the settings hold for this call.
  const bool kept = err_write == platform::kDosOk || file.Truncate(at) == platform::kDosOk;
  if (locked) (void)file.Unlock(kCreationLockOffset, kCreationLockLength);
  Settings() = s;
  if (err_write != platform::kDosOk) ReportNotSaved(s.CallerName, err_write, kept);
}

void SaveUserSettings() { SaveUserSettings(Settings()); }

void SaveUserSettings(const UserSettings& s) {
  platform::DosFile file;
  if (file.Open(kUserFileName) != platform::kDosOk) return;
  std::array<uint8_t, kUserSettingsSize> record{};
  EncodeUserSettings(s, record);
  const int64_t at = static_cast<int64_t>(s.RecordNumber) * static_cast<int64_t>(kUserSettingsSize);
  // The record as it stands, put back should the write fail part way, so
  // a failed save never leaves a torn record where the caller's was.
  std::array<uint8_t, kUserSettingsSize> old{};
  size_t got = 0;
  int64_t size = 0;
  int err = file.Size(size);
  if (err == platform::kDosOk) err = file.Seek(at);
  if (err == platform::kDosOk) err = file.Read(old.data(), old.size(), &got);
  if (err == platform::kDosReadPastEnd) err = platform::kDosOk;  // not there yet: nothing to keep
  if (err != platform::kDosOk) {
    ReportNotSaved(s.CallerName, err, /*kept=*/true);  // nothing was written
    return;
  }
  err = file.Seek(at);
  if (err == platform::kDosOk) err = file.Write(record.data(), record.size());
  if (err == platform::kDosOk) return;
  bool kept = got == 0;
  if (got == old.size()) {
    kept =
        file.Seek(at) == platform::kDosOk && file.Write(old.data(), old.size()) == platform::kDosOk;
  } else if (got == 0) {
    // The record was not there before: the file goes back to its length.
    kept = file.Truncate(size) == platform::kDosOk;
  }
  ReportNotSaved(s.CallerName, err, kept);
}

}  // namespace owlgate
