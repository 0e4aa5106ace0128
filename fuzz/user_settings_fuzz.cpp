// OWLGATE.USR: any file is searched for the caller, and the record the
// door then saves lands where the caller's record is (never on another
// caller's record); a second load finds that same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/settings_file.h"
#include "door/user_settings.h"
#include "fuzz_support.h"

namespace owlgate::fuzz::user_settings {

// The input is used twice: as a whole settings file through load and save, then, if long enough,
// straight through the record codec.
inline void Run(const uint8_t* data, size_t size) {
  EnterHome();
  QuietDoor();
  WriteFile("OWLGATE.USR", std::string_view(reinterpret_cast<const char*>(data), size));
  RunInput([] {
    LoadUserSettings(SampleBbs::kCaller);
    Require(Settings().CallerName == SampleBbs::kCaller, "the caller's record is loaded");
    // Copied out because the second load fills the same settings again, and the last check
    // compares the two numbers.
    const int32_t number = Settings().RecordNumber;
    // The caller's name alone could come from the old record still in place, so the check on the
    // file looks for this value too.
    Settings().MaxPacketSizeK = 123;
    SaveUserSettings();
    const std::string file = ReadFile("OWLGATE.USR");
    const size_t at = static_cast<size_t>(number) * kUserSettingsSize;
    // Records count from 0, so number 2 starts at 2 * kUserSettingsSize. A negative number would
    // wrap to a huge offset, hence the sign test first; a record cut short by the end of the file
    // also fails here, before its bytes are decoded.
    Require(number >= 0 && file.size() >= at + kUserSettingsSize, "the record is in the file");
    const UserSettings saved = DecodeUserSettings(
        Bytes(reinterpret_cast<const uint8_t*>(file.data()) + at, kUserSettingsSize));
    Require(saved.CallerName == SampleBbs::kCaller && saved.MaxPacketSizeK == 123,
            "the save lands on the caller's own record");
    LoadUserSettings(SampleBbs::kCaller);
    Require(Settings().RecordNumber == number, "a second load finds the same record");
  });
  CheckDescriptors();
  if (size < kUserSettingsSize) return;
  std::vector<uint8_t> once(kUserSettingsSize), twice(kUserSettingsSize);
  // The input itself is not compared: only what one decode and encode produced has to survive
  // another unchanged.
  EncodeUserSettings(DecodeUserSettings(Bytes(data, size)), once);
  EncodeUserSettings(DecodeUserSettings(once), twice);
  Require(once == twice, "decode/encode is stable");
}

}  // namespace owlgate::fuzz::user_settings

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::user_settings::Run(data, size);
  return 0;
}
#endif
