// A failed write of the caller's settings (a full disk, an I/O error, a
// write cut short) never ends the call: the caller reads one line, the
// operator and the log one line naming OWLGATE.USR, the record on disk stays
// the old one, whole, and the change holds for the rest of the call.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/settings_file.h"
#include "door/user_settings.h"
#include "platform/fault_injection.h"
#include "platform/screen.h"
#include "session/session_fixture.h"

namespace owlgate::testing {
namespace {

using platform::Fault;
using platform::FileOp;

class SettingsSaveFaultTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Config().LogEnabled = true;
    for (const char* name : {"Ann Reader", "Bob Writer", "Cy Third"}) LoadUserSettings(name);
  }
  void TearDown() override {
    platform::ClearFaults();
    SessionTest::TearDown();
  }
  static std::string Screen() {
    std::string text;
    for (int r = 0; r < platform::kScreenRows; ++r) text += ScreenRow(r) + "\n";
    return text;
  }
};

struct SaveFault {
  const char* Name;
  Fault Injected;
  const char* Why;
};

TEST_F(SettingsSaveFaultTest, AFailedSaveSaysSoAndKeepsTheOldRecordWhole) {
  const std::vector<SaveFault> cases = {
      {"disk full", {FileOp::kWrite, 1, ENOSPC}, "disk full"},
      {"disk full for good", {FileOp::kWrite, 1, ENOSPC, false, true}, "disk full"},
      {"quota", {FileOp::kWrite, 1, EDQUOT}, "disk full"},
      {"write cut short", {FileOp::kWrite, 1, 0, true}, "disk full"},
      {"I/O error", {FileOp::kWrite, 1, EIO}, "access denied"},
      {"I/O error reading the old record", {FileOp::kRead, 1, EIO}, "access denied"},
  };
  for (const SaveFault& c : cases) {
    SCOPED_TRACE(c.Name);
    LoadUserSettings("Bob Writer");
    const std::string before = ReadFileBytes(dir_.File("OWLGATE.USR"));
    const std::string log_before = ReadFileBytes(dir_.File("OWLGATE.LOG"));
    platform::GetLocalScreen().Clear();
    Settings().PacketType = Settings().PacketType == kPacketQwk ? kPacketBlueWave : kPacketQwk;
    const uint8_t changed = Settings().PacketType;
    platform::InjectFault(c.Injected);
    ::testing::internal::CaptureStderr();
    SaveUserSettings();
    const std::string err = ::testing::internal::GetCapturedStderr();
    platform::ClearFaults();

    EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.USR")), before);
    EXPECT_EQ(Settings().PacketType, changed);  // in effect for this call
    // With the disk full for good, putting the old bytes back fails too:
    // the door cannot tell that the failed write wrote nothing.
    const std::string line =
        "OWLGATE.USR (" + dir_.File("OWLGATE.USR") +
        "): cannot save the settings of Bob Writer: " + c.Why +
        (c.Injected.Repeat ? "; the record may be damaged" : "; the old record is kept");
    EXPECT_EQ(err.substr(0, line.size() + 10), "owlgate: " + line + "\n") << err;
    // (A disk full for good keeps the log's line out too; the log says so
    // on its own.)
    const std::string log = ReadFileBytes(dir_.File("OWLGATE.LOG")).substr(log_before.size());
    if (!c.Injected.Repeat) {
      EXPECT_EQ(err, "owlgate: " + line + "\n");
      EXPECT_NE(log.find(": " + line + ".\r\n"), std::string::npos) << log;
    }
    EXPECT_NE(Screen().find(" Your settings could not be saved: " + std::string(c.Why) +
                            ". They hold for this call."),
              std::string::npos)
        << Screen();
    // Once the disk is well again the change is saved.
    SaveUserSettings();
    EXPECT_EQ(static_cast<uint8_t>(UserFileRecord(1)[35]), changed);
  }
}

TEST_F(SettingsSaveFaultTest, ANewCallersRecordThatCannotBeWrittenLeavesOnlyWholeRecords) {
  const std::string before = ReadFileBytes(dir_.File("OWLGATE.USR"));
  for (const Fault& f : {Fault{FileOp::kWrite, 1, ENOSPC}, Fault{FileOp::kWrite, 1, 0, true}}) {
    platform::InjectFault(f);
    ::testing::internal::CaptureStderr();
    LoadUserSettings("Dee New");
    const std::string err = ::testing::internal::GetCapturedStderr();
    platform::ClearFaults();
    EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.USR")), before);
    EXPECT_EQ(Settings().CallerName, "Dee New");  // the call goes on with it
    EXPECT_NE(err.find("cannot save the settings of Dee New: disk full"), std::string::npos) << err;
  }
  LoadUserSettings("Dee New");
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.USR")).size(), 4 * kUserSettingsSize);
  EXPECT_EQ(Settings().RecordNumber, 3);
}

}  // namespace
}  // namespace owlgate::testing
