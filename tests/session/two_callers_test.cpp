// Two callers' downloads in one door process, one after the other: each
// packet, each caller's lastread pointers and OWLGATE.USR record come out
// as the same download made alone in a fresh door context.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "common/door_context.h"
#include "door/door_config.h"
#include "door/node_area.h"
#include "door/settings_file.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "msgbase/message_base.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "session/download_command.h"
#include "session/session_fixture.h"
#include "session/subboard_loader.h"
#include "sharedfile/shared_file_lock.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/test_clocks.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;

// The sample's callers (USER.SL2 record numbers of owlgate-bbs init): each
// joined different subboards, with different rights; only Robin Hale has
// lastread pointers past 0.
struct SampleCaller {
  const char* Name;
  int32_t Record;
};
constexpr SampleCaller kRobin{"Robin Hale", 1};
constexpr SampleCaller kAlex{"Alex Moreno", 3};
constexpr SampleCaller kLee{"Lee Park", 4};

const char* const kSubboards[] = {"GENERAL", "TECH", "FIDONET", "SYSOP", "ANNOUNCE", "FORSALE"};

// One caller's download: who, and the settings the download runs with.
struct CallerDownload {
  SampleCaller Who;
  uint8_t Type;        // kPacketQwk or kPacketBlueWave
  int16_t MaxPacketK;  // 0: no limit; 1: cut off inside the first subboard
  uint8_t Protocol;    // the sample's slot 1 Zmodem, 2 Ymodem
};

// What a download left: the packet's files as unpacked by unzip, the
// caller's lastread pointers (-1: not a member) and OWLGATE.USR record.
struct Outcome {
  std::map<std::string, std::string> Packet;
  std::map<std::string, int32_t> LastReads;
  UserSettings Stored;
  std::string TransferLine;  // "Please begin your download of ..." as shown
};

// The caller as the door holds it: the USER.SL2 record, the settings and
// the subboard table built from OWLGATE.SUB.
struct Caller {
  UserRecord User;
  UserSettings Settings;
  SubboardTable Table;
};

// Every packet is stamped with the clock: each download starts at this
// moment, so that packets made at different times compare.
platform::DosDateTime DownloadTime() { return DosTime(2026, 12, 22, 9, 5, 7); }

class TwoCallersTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_TRUE(MakeSampleBbs(sample_.path()));
    // Every caller gets an OWLGATE.USR record before any run, so the file
    // is laid out alike in every copy.
    ScopedChdir in(sample_.path());
    ScopedDoorContext prepare;
    StartDoor();
    for (const SampleCaller& c : {kRobin, kAlex, kLee}) {
      LoadUserSettings(c.Name);
      SaveUserSettings();
    }
    CloseAll();
  }

  // The door's process-wide state on the BBS in the current directory, as
  // the door's start-up opens it, in the current context.
  void StartDoor() {
    platform::SetConsoleMode(platform::ConsoleMode::kNone);
    keys_.SetEnded(true);
    platform::SetKeyboard(&keys_);
    InitSharedFileLayer();
    InitSystemConfigLayer();
    InitUserFileLayer();
    InitMessageBaseLayer();
    ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig | kBbsPartNodes)) << BbsOpenFailure();
    ASSERT_TRUE(OpenUserFile());
    ASSERT_TRUE(LoadDoorConfig());
    UseNodeWorkArea();
  }
  static void CloseAll() { CloseBbsFiles(); }

  static Caller LoadCaller(const CallerDownload& d) {
    Caller c;
    c.User = ReadUser(d.Who.Record);
    EXPECT_EQ(c.User.Name, d.Who.Name);
    // OWLGATE.USR is read through the door's own reader, which fills the
    // context's settings; the caller keeps a copy of its own.
    LoadUserSettings(c.User.Name);
    c.Settings = Settings();
    c.Settings.PacketType = d.Type;
    c.Settings.MaxPacketSizeK = d.MaxPacketK;
    c.Settings.Protocol = d.Protocol;
    LoadSubboardList();
    BuildSubboardTable(
        ReadFileBytes("OWLGATE.SUB"),
        [](const std::string& name) { return FindExactSubboard(name) != nullptr; }, c.Table);
    return c;
  }

  // D with ENTER (build), ENTER (download) and Y (move the pointers); the
  // packet is taken out of DOWNLOAD/ and unpacked, as the caller would.
  Outcome Download(const std::string& bbs, Caller& caller) {
    (void)platform::SetClock(std::make_unique<platform::FakeClock>(DownloadTime()));
    platform::GetLocalScreen().Clear();
    keys_.Push("\r\rY");
    DownloadMail(caller.User, caller.Settings, caller.Table);
    EXPECT_FALSE(keys_.KeyReady()) << caller.User.Name << ": every key was taken";
    Outcome out;
    for (int r = 0; r < platform::kScreenRows; ++r)
      if (ScreenRow(r).find("Please begin your download of") != std::string::npos)
        out.TransferLine = ScreenRow(r);
    std::vector<fs::path> packets;
    for (const auto& e : fs::directory_iterator(bbs + "/DOWNLOAD")) packets.push_back(e.path());
    EXPECT_EQ(packets.size(), 1u) << caller.User.Name << ": one packet in DOWNLOAD/";
    if (packets.size() != 1) return out;
    TempDir unpacked;
    ChildOptions unzip;
    unzip.Argv = {"/usr/bin/unzip", "-q", packets[0].string(), "-d", unpacked.path()};
    const ChildOutcome run = RunChild(unzip);
    EXPECT_TRUE(run.Exited && run.ExitCode == 0) << run.Out << run.Err;
    out.Packet["(name)"] = packets[0].filename().string();
    for (const auto& e : fs::directory_iterator(unpacked.path()))
      out.Packet[e.path().filename().string()] = ReadFileBytes(e.path().string());
    fs::remove(packets[0]);
    for (const char* s : kSubboards) out.LastReads[s] = SampleLastRead(bbs, s, caller.User.Name);
    const std::string all = ReadFileBytes(bbs + "/OWLGATE.USR");
    const size_t at = static_cast<size_t>(caller.Settings.RecordNumber) * kUserSettingsSize;
    EXPECT_LE(at + kUserSettingsSize, all.size());
    if (at + kUserSettingsSize <= all.size())
      out.Stored = DecodeUserSettings(
          Bytes(reinterpret_cast<const uint8_t*>(all.data()) + at, kUserSettingsSize));
    return out;
  }

  // A copy of the sample BBS, untouched by any earlier run.
  std::unique_ptr<TempDir> FreshBbs() {
    auto dir = std::make_unique<TempDir>();
    fs::copy(sample_.path(), dir->path(), fs::copy_options::recursive);
    return dir;
  }

  // `d`'s download alone: its own BBS copy, its own fresh door context.
  Outcome Alone(const CallerDownload& d) {
    const std::unique_ptr<TempDir> bbs = FreshBbs();
    ScopedChdir in(bbs->path());
    ScopedDoorContext fresh;
    StartDoor();
    Caller caller = LoadCaller(d);
    Outcome out = Download(bbs->path(), caller);
    CloseAll();
    return out;
  }

  TempDir sample_;
  platform::ScriptedKeyboard keys_;
};

void ExpectSame(const Outcome& got, const Outcome& alone, const std::string& who) {
  EXPECT_EQ(got.Packet.size(), alone.Packet.size()) << who;
  for (const auto& [name, bytes] : alone.Packet) {
    auto it = got.Packet.find(name);
    ASSERT_NE(it, got.Packet.end()) << who << ": " << name << " missing";
    EXPECT_TRUE(it->second == bytes) << who << ": " << name << " differs from the download alone";
  }
  EXPECT_EQ(got.LastReads, alone.LastReads) << who;
  EXPECT_EQ(got.TransferLine, alone.TransferLine) << who;
  EXPECT_EQ(got.Stored.PacketSequence, alone.Stored.PacketSequence) << who;
  EXPECT_EQ(got.Stored.LastPacketDay, alone.Stored.LastPacketDay) << who;
  EXPECT_EQ(got.Stored.PacketType, alone.Stored.PacketType) << who;
  EXPECT_EQ(got.Stored.CallerName, who);
}

TEST_F(TwoCallersTest, EachDownloadIsTheSameAsMadeAloneInAFreshContext) {
  const struct Case {
    const char* What;
    CallerDownload First, Second;
  } cases[] = {
      {"QWK, then Blue Wave cut off", {kRobin, kPacketQwk, 0, 1}, {kAlex, kPacketBlueWave, 1, 2}},
      {"Blue Wave cut off, then QWK", {kAlex, kPacketBlueWave, 1, 2}, {kLee, kPacketQwk, 0, 1}},
      {"QWK cut off, then QWK", {kLee, kPacketQwk, 1, 1}, {kRobin, kPacketQwk, 0, 2}},
      {"Blue Wave, then Blue Wave cut off",
       {kRobin, kPacketBlueWave, 0, 2},
       {kLee, kPacketBlueWave, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Outcome first_alone = Alone(c.First);
    const Outcome second_alone = Alone(c.Second);
    // The two callers' packets differ, so a packet of the wrong caller
    // would show.
    ASSERT_FALSE(first_alone.Packet.empty());
    ASSERT_FALSE(second_alone.Packet.empty());
    EXPECT_TRUE(first_alone.Packet != second_alone.Packet);
    // The transfer screen names each caller's own protocol.
    for (const auto& [d, alone] : {std::pair{&c.First, &first_alone}, {&c.Second, &second_alone}})
      EXPECT_NE(
          alone->TransferLine.find(d->Protocol == 1 ? "with Zmodem now." : "with Ymodem now."),
          std::string::npos)
          << alone->TransferLine;
    // A limited download was cut off: without the limit its pointers go
    // further.
    for (const CallerDownload* d : {&c.First, &c.Second}) {
      if (d->MaxPacketK == 0) continue;
      CallerDownload unlimited = *d;
      unlimited.MaxPacketK = 0;
      EXPECT_TRUE(Alone(unlimited).LastReads !=
                  (d == &c.First ? first_alone : second_alone).LastReads)
          << d->Who.Name;
    }

    // Both in one context, one after the other, nothing reset between.
    const std::unique_ptr<TempDir> bbs = FreshBbs();
    ScopedChdir in(bbs->path());
    ScopedDoorContext door;
    StartDoor();
    Caller first = LoadCaller(c.First);
    Caller second = LoadCaller(c.Second);
    const Outcome first_then = Download(bbs->path(), first);
    const Outcome second_then = Download(bbs->path(), second);
    CloseAll();
    ExpectSame(first_then, first_alone, c.First.Who.Name);
    ExpectSame(second_then, second_alone, c.Second.Who.Name);
    // The second download moved only its own caller's pointers.
    for (const char* s : kSubboards)
      EXPECT_EQ(SampleLastRead(bbs->path(), s, c.First.Who.Name), first_alone.LastReads.at(s)) << s;
  }
}

}  // namespace
}  // namespace owlgate::testing
