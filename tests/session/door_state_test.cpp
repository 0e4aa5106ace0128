// CONFIG.OWG and OWLGATE.USR records, finding and creating the caller's
// record, and the activity log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/system_config.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "door/settings_file.h"
#include "door/user_settings.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "session/session_fixture.h"

namespace owlgate::testing {
namespace {

// The fill byte matters to the callers: a non-zero fill makes a byte the encoder leaves unwritten
// show up in the comparison, where a zeroed buffer would hide it.
std::vector<uint8_t> Record(size_t size, uint8_t fill) { return std::vector<uint8_t>(size, fill); }

// Builds the on-disk string form the records use: one length byte, then the text without a
// terminator, so "Sy" becomes 02 53 79. The length must fit that single byte.
std::string ShortString(const std::string& s) {
  return std::string(1, static_cast<char>(s.size())) + s;
}

// Pins the record layout byte by byte, since existing files depend on it. Array members are
// checked at a slot other than the first where possible, so a wrong slot width shows: protocol
// name 4 is expected at 336 + 3 * 21 = 399.
TEST(DoorConfigRecord, FieldsSitAtTheirOffsets) {
  DoorConfig c;
  c.WorkDir = "C:\\WORK\\";
  c.PacketId = "MYBBS";
  c.SysopName = "Sy";
  c.BbsName = "Bee";
  c.LocalUploadDir = "UP\\";
  c.LocalDownloadDir = "DN";
  c.LogEnabled = true;
  c.ReaderFiles[4] = "NEWS.TXT";
  c.ProtocolNames[3] = "P4";
  c.ProtocolDownloadCommands[1] = "sz %F";
  c.ProtocolUploadCommands[3] = "rz";
  c.ArchiverNames[2] = "A3";
  c.ArchiverCompressCommands[0] = "zip %F %S";
  c.ArchiverExtractCommands[3] = "unzip %F";
  c.NewCallerDefaultA = 3;
  c.NewCallerDefaultB = 4;
  auto rec = Record(kDoorConfigSize, 0xEE);
  EncodeDoorConfig(c, rec);
  const std::string bytes(rec.begin(), rec.end());
  // Each entry is compared only over its own length byte and text; the padding behind a short
  // string is not looked at here.
  struct Want {
    size_t Offset;
    std::string Text;
  } wants[] = {
      {4, ShortString("C:\\WORK\\")},
      {55, ShortString("MYBBS")},
      {64, ShortString("Sy")},
      {105, ShortString("Bee")},
      {168, ShortString("UP\\")},
      {219, ShortString("DN")},
      {270, "\x01"},
      {271 + 4 * 13, ShortString("NEWS.TXT")},
      {336 + 3 * 21, ShortString("P4")},
      {420 + 1 * 56, ShortString("sz %F")},
      {644 + 3 * 56, ShortString("rz")},
      {868 + 2 * 21, ShortString("A3")},
      {973, ShortString("zip %F %S")},
      {1197 + 3 * 56, ShortString("unzip %F")},
      {1421, "\x03\x04"},
  };
  for (const Want& w : wants) EXPECT_EQ(bytes.substr(w.Offset, w.Text.size()), w.Text) << w.Offset;
  // The unused ranges carry what the record held (here zero from the struct).
  EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
  // The gap between the download directory and the log flag at 270.
  EXPECT_EQ(bytes.substr(258, 12), std::string(12, '\0'));
  // The gap after the four archiver names, 868 + 4 * 21 = 952, up to the first compress command at
  // 973.
  EXPECT_EQ(bytes.substr(952, 21), std::string(21, '\0'));
}

TEST(DoorConfigRecord, DecodeThenEncodeKeepsEveryByteOfAWellFormedRecord) {
  // Any record whose length bytes fit their fields and whose unused string
  // tails are zero comes back unchanged, unused ranges included.
  DoorConfig c;
  c.Unused0 = {1, 2, 3, 4};
  c.Unused258.fill(0x58);
  c.Unused952.fill(0x95);
  // The longest name that fits: length byte at 105 plus 62 characters ends just before the upload
  // directory at 168. One more would run into it.
  c.BbsName = std::string(62, 'b');
  // Fills the last 56-byte command slot completely: 1197 + 3 * 56 = 1365, and 1 + 55 bytes end at
  // 1421, where the new-caller defaults begin.
  c.ArchiverExtractCommands[3] = std::string(55, 'x');
  c.LogEnabled = true;
  auto first = Record(kDoorConfigSize, 0);
  EncodeDoorConfig(c, first);
  // A different fill from the first buffer, so a byte that the encoder skips would read 00 in one
  // and AA in the other and fail the comparison.
  auto second = Record(kDoorConfigSize, 0xAA);
  EncodeDoorConfig(DecodeDoorConfig(first), second);
  EXPECT_EQ(first, second);
  // Any non-zero byte reads as true.
  first[270] = 0x80;
  EXPECT_TRUE(DecodeDoorConfig(first).LogEnabled);
}

// Slots count from 1, so slot n is array element n - 1. The bad values sit just outside both ends
// and far beyond them; each must give an empty string and not read past the array.
TEST(DoorConfigRecord, SlotsOutsideOneToFourAreUndefined) {
  std::array<std::string, kSlotCount> names = {"one", "two", "three", "four"};
  EXPECT_EQ(SlotValue(names, 1), "one");
  EXPECT_EQ(SlotValue(names, 4), "four");
  for (int bad : {0, 5, 255, -1}) EXPECT_EQ(SlotValue(names, bad), "") << bad;
}

TEST(UserSettingsRecord, FieldsSitAtTheirOffsets) {
  UserSettings s;
  s.CallerName = "Ann Reader";
  s.LastPacketDay = 0x0305;
  s.PacketSequence = 7;
  s.RecordNumber = 0x01020304;
  s.Archiver = 2;
  s.Protocol = 3;
  s.PacketType = kPacketQwk;
  s.MaxPacketSizeK = 250;
  auto rec = Record(kUserSettingsSize, 0xEE);
  EncodeUserSettings(s, rec);
  // Name field of 1 + 25 bytes, then from offset 26: day (2 bytes), sequence (1), record number
  // (4), archiver, protocol, packet type (1 each) and size limit (2), 38 in all. Numbers are
  // stored low byte first, so 0x0305 is 05 03 and 250 is FA 00. The explicit length 12 is needed
  // because the literal holds a zero byte.
  std::string want = ShortString("Ann Reader") + std::string(15, '\0') +
                     std::string("\x05\x03\x07\x04\x03\x02\x01\x02\x03\x02\xFA\x00", 12);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), want);
  const UserSettings back = DecodeUserSettings(rec);
  EXPECT_EQ(back.CallerName, "Ann Reader");
  EXPECT_EQ(back.RecordNumber, 0x01020304);
  EXPECT_EQ(back.MaxPacketSizeK, 250);
  EXPECT_EQ(PacketTypeName(1), "BlueWave");
  EXPECT_EQ(PacketTypeName(2), "QWK");
  EXPECT_EQ(PacketTypeName(0), "");
}

using UserFileTest = SessionTest;

TEST_F(UserFileTest, FirstCallerCreatesRecordZeroAndLaterCallersAppend) {
  Config().NewCallerDefaultA = 2;  // archiver
  Config().NewCallerDefaultB = 3;  // protocol
  LoadUserSettings("Ann Reader");
  EXPECT_EQ(Settings().RecordNumber, 0);
  EXPECT_EQ(Settings().Archiver, 2);
  EXPECT_EQ(Settings().Protocol, 3);
  EXPECT_EQ(Settings().PacketType, kPacketBlueWave);
  EXPECT_EQ(Settings().PacketSequence, 1);
  EXPECT_EQ(Settings().LastPacketDay, 0);
  EXPECT_EQ(Settings().MaxPacketSizeK, 0);
  // The file has no header: one caller makes it exactly one record long, so record n starts at n *
  // kUserSettingsSize.
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.USR")).size(), kUserSettingsSize);

  LoadUserSettings("Bob Writer");
  EXPECT_EQ(Settings().RecordNumber, 1);
  // Letter case matters: a new record.
  LoadUserSettings("ann reader");
  EXPECT_EQ(Settings().RecordNumber, 2);
  // A name longer than 25 characters is cut, and found again the same way.
  LoadUserSettings("Christopher Long-Surname-Jr");
  EXPECT_EQ(Settings().RecordNumber, 3);
  EXPECT_EQ(Settings().CallerName, "Christopher Long-Surname-");
  // The search must cut the name as the save did. Comparing the full name with the stored 25
  // characters would never match and would add a new record at every call.
  LoadUserSettings("Christopher Long-Surname-Jr");
  EXPECT_EQ(Settings().RecordNumber, 3);

  // An existing caller's changed settings come back.
  LoadUserSettings("Bob Writer");
  Settings().PacketType = kPacketQwk;
  Settings().MaxPacketSizeK = 99;
  SaveUserSettings();
  // Wipes the copy in memory, so the values checked below can only have come from the file.
  Settings() = UserSettings();
  LoadUserSettings("Bob Writer");
  EXPECT_EQ(Settings().RecordNumber, 1);
  EXPECT_EQ(Settings().PacketType, kPacketQwk);
  EXPECT_EQ(Settings().MaxPacketSizeK, 99);
  // Four records for Ann, Bob, the lower-case ann and Christopher; the repeated loads added none.
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.USR")).size(), 4 * kUserSettingsSize);
  EXPECT_EQ(UserFileRecord(1).substr(0, 11), ShortString("Bob Writer"));
}

TEST_F(UserFileTest, ARecordMadeOnSundayStartsOnDayFive) {
  // The clock has to be set before the load, because the starting day is worked out when the
  // record is created. On the fixture's usual Tuesday it is 0.
  platform::DosDateTime sunday = Tuesday();
  sunday.Day = 20;
  sunday.DayOfWeek = 0;
  SetNow(sunday);
  LoadUserSettings("Sunday Caller");
  EXPECT_EQ(Settings().LastPacketDay, 5);
  EXPECT_EQ(UserFileRecord(0).substr(26, 2), std::string("\x05\x00", 2));
}

TEST_F(UserFileTest, TheRecordPositionWinsOverAStoredNumber) {
  // Two records claiming number 0 (left by an older, unlocked door): saving
  // the second caller must not overwrite the first.
  UserSettings a, b;
  a.CallerName = "First";
  b.CallerName = "Second";
  b.RecordNumber = 0;
  std::vector<uint8_t> bytes(2 * kUserSettingsSize);
  EncodeUserSettings(a, MutableBytes(bytes.data(), kUserSettingsSize));
  EncodeUserSettings(b, MutableBytes(bytes.data() + kUserSettingsSize, kUserSettingsSize));
  ASSERT_TRUE(WriteFileBytes(dir_.File("OWLGATE.USR"), std::string(bytes.begin(), bytes.end())));
  LoadUserSettings("Second");
  // The number comes from where the record was found, not from the 0 stored in it. The save below
  // goes to that position.
  EXPECT_EQ(Settings().RecordNumber, 1);
  Settings().Protocol = 4;
  SaveUserSettings();
  EXPECT_EQ(UserFileRecord(0).substr(0, 6), ShortString("First"));
  EXPECT_EQ(UserFileRecord(1)[34], '\x04');
}

// A save updates an existing file and does not create one. The bare file name works because the
// fixture makes the test directory current.
TEST_F(UserFileTest, SavingAfterTheFileWasDeletedWritesNothing) {
  LoadUserSettings("Ann Reader");
  ASSERT_EQ(platform::DeleteFile("OWLGATE.USR"), 0);
  Settings().Archiver = 4;
  SaveUserSettings();
  EXPECT_FALSE(PathExists(dir_.File("OWLGATE.USR")));
  EXPECT_EQ(Settings().Archiver, 4);  // still in effect for this run
}

TEST_F(UserFileTest, NodesCreatingRecordsAtOnceNeverShareANumber) {
  constexpr int kNodes = 8;
  constexpr int kCallersEach = 25;
  // Lock waits count real time, as on a live system.
  platform::SetClock(platform::MakeSystemClock());
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    // Each child process plays one node with its own copy of the settings, so the file is all they
    // coordinate through.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kCallersEach; ++i)
        LoadUserSettings("Node" + std::to_string(node) + " Caller" + std::to_string(i));
      // Leaves at once, so the child neither returns into the test framework nor runs the
      // fixture's teardown on the directory its siblings still use.
      _exit(0);
    }
    children.push_back(pid);
  }
  // Every child must have ended before the file is read, or records still being added would be
  // missed.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string all = ReadFileBytes(dir_.File("OWLGATE.USR"));
  // 8 * 25 = 200 records. Two nodes appending at the same position would overwrite each other and
  // leave the file short.
  ASSERT_EQ(all.size(), kNodes * kCallersEach * kUserSettingsSize);
  std::set<std::string> names;
  for (int n = 0; n < kNodes * kCallersEach; ++n) {
    const UserSettings s = DecodeUserSettings(Bytes(
        reinterpret_cast<const uint8_t*>(all.data()) + n * kUserSettingsSize, kUserSettingsSize));
    EXPECT_EQ(s.RecordNumber, n);
    names.insert(s.CallerName);
  }
  // With exactly 200 records, 200 different names mean that no caller was lost and none was
  // entered twice.
  EXPECT_EQ(names.size(), static_cast<size_t>(kNodes * kCallersEach));
}

using DoorLogTest = SessionTest;

TEST_F(DoorLogTest, LinesAreAppendedOnlyWhenTheLogIsOn) {
  LogLoggedOn("Ann Reader");
  LogUpload();
  EXPECT_FALSE(PathExists(dir_.File("OWLGATE.LOG")));

  Config().LogEnabled = true;
  // Single-digit values check that each part of the date and time is padded to two digits, and
  // that the month comes before the day.
  platform::DosDateTime t = Tuesday();
  t.Month = 3;
  t.Day = 4;
  t.Hour = 0;
  t.Minute = 1;
  t.Second = 9;
  SetNow(t);
  LogLoggedOn("Ann Reader");
  LogUpload();
  LogDownload();
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.LOG")),
            "03-04-2026  00:01:09  Ann Reader logged on.\r\n"
            "                            Uploaded packet.\r\n"
            "                            Downloaded packet.\r\n");
}

TEST_F(DoorLogTest, NodeLinesNameTheNodeAndStayOneLine) {
  Config().LogEnabled = true;
  SetNow(Tuesday());
  LogNodeLine(2, "Packet MYBBS.QWK made: 3 messages, 4096 bytes.");
  // ESC, BEL, CR and LF each become one '?', so text from elsewhere can neither start a log line
  // of its own nor send control codes to a terminal showing the log.
  LogNodeLine(17, "Send failed: \x1B]0;x\x07\r\nforged");
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.LOG")),
            "12-22-2026  09:05:07  Node 2: Packet MYBBS.QWK made: 3 messages, 4096 bytes.\r\n"
            "12-22-2026  09:05:07  Node 17: Send failed: ?]0;x???forged\r\n");
}

// On a BBS of several nodes the three event lines take the node lines'
// form, so two callers' log-ons and packets can be told apart; on one node
// they keep their plain form.
TEST_F(DoorLogTest, WithSeveralNodesEveryLineNamesItsNodeAndTime) {
  // A node count of 0 is treated like 1 and keeps the plain form; the node number appears from a
  // count of 2 on.
  const struct {
    uint16_t NodeCount;
    uint16_t NodeNumber;
    std::string Log;
  } cases[] = {
      {0, 1,
       "12-22-2026  09:05:07  Ann Reader logged on.\r\n"
       "                            Uploaded packet.\r\n"
       "                            Downloaded packet.\r\n"},
      {1, 1,
       "12-22-2026  09:05:07  Ann Reader logged on.\r\n"
       "                            Uploaded packet.\r\n"
       "                            Downloaded packet.\r\n"},
      {2, 2,
       "12-22-2026  09:05:07  Node 2: Ann Reader logged on.\r\n"
       "12-22-2026  09:05:07  Node 2: Uploaded packet.\r\n"
       "12-22-2026  09:05:07  Node 2: Downloaded packet.\r\n"},
      {12, 11,
       "12-22-2026  09:05:07  Node 11: Ann Reader logged on.\r\n"
       "12-22-2026  09:05:07  Node 11: Uploaded packet.\r\n"
       "12-22-2026  09:05:07  Node 11: Downloaded packet.\r\n"},
  };
  Config().LogEnabled = true;
  SetNow(Tuesday());
  for (const auto& c : cases) {
    std::remove(dir_.File("OWLGATE.LOG").c_str());
    // The files of the previous pass are closed before the configuration is rewritten, so that the
    // open below picks up this case's node count and number.
    CloseBbsFiles();
    SystemConfig cfg;
    cfg.Version = 250;
    cfg.NodeCount = c.NodeCount;
    cfg.NodeNumber = c.NodeNumber;
    ASSERT_EQ(WriteSystemConfigFile("CONFIG.SL2", cfg), 0);
    ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig));
    LogLoggedOn("Ann Reader");
    LogUpload();
    LogDownload();
    EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.LOG")), c.Log) << c.NodeCount << " nodes";
  }
  CloseBbsFiles();
}

// A log that cannot be written loses its lines, never the call: the
// operator is told once, and the next line that can be written is; a
// later failure is told again.
TEST_F(DoorLogTest, ALogThatCannotBeWrittenNeverEndsTheSession) {
  // Spoil makes the log unwritable, Mend undoes it, and Reason is the wording the operator should
  // see for that failure.
  const struct {
    const char* What;
    std::function<void()> Spoil;
    std::function<void()> Mend;
    std::string Reason;
  } cases[] = {
      {"a directory in the log's place",
       [this] { ASSERT_EQ(mkdir(dir_.File("OWLGATE.LOG").c_str(), 0755), 0); },
       [this] { ASSERT_EQ(rmdir(dir_.File("OWLGATE.LOG").c_str()), 0); }, "access denied"},
      {"a full disk",
       [] {
         // The fault has to repeat: three lines are tried while the disk is full, and a fault that
         // struck once would let the second one through.
         platform::InjectFault({platform::FileOp::kWrite, 1, ENOSPC, false, /*Repeat=*/true});
       },
       [] { platform::ClearFaults(); }, "disk full"},
  };
  Config().LogEnabled = true;
  SetNow(Tuesday());
  for (const auto& c : cases) {
    // Clears the log of the previous pass. The directory case needs the path free, and the final
    // comparison expects a single line.
    std::remove(dir_.File("OWLGATE.LOG").c_str());
    c.Spoil();
    ::testing::internal::CaptureStderr();
    LogLoggedOn("Ann Reader");
    LogNodeLine("Packet MYBBS.QWK made: 3 messages, 4096 bytes.");
    LogDownload();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Three lines fail but only one message appears. The second pass gets its own message because
    // the line written at the end of the first pass succeeded in between.
    EXPECT_EQ(err, "owlgate: OWLGATE.LOG (" + dir_.File("OWLGATE.LOG") +
                       "): cannot append to the activity log: " + c.Reason +
                       "; the session goes on without it\n")
        << c.What;
    c.Mend();
    LogUpload();
    // Only the line logged after the mend is there: the three lost ones are neither kept nor
    // written later.
    EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.LOG")),
              "                            Uploaded packet.\r\n")
        << c.What;
  }
}

}  // namespace
}  // namespace owlgate::testing
