// The real door started with the word SWAP on a sample BBS: downloads run
// their archivers and transfer programs through the direct executor and must
// come out exactly as through the command processor. (The remote download
// and the QWK uploads run both ways in their own suites.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "door/door_config.h"
#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/sample_bbs_home.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";

// A sample BBS in a temporary directory and what the tests do with it.
class SampleBbs : public SampleBbsHome {
 public:
  SampleBbs() { made_ = MakeSampleBbs(Bbs.path()); }
  bool made() const { return made_; }

  void SetSendCommand(const std::string& command) {
    ASSERT_TRUE(PatchSampleDoorConfig(
        Bbs.path(), [&](DoorConfig& cfg) { cfg.ProtocolDownloadCommands[0] = command; }));
  }

  DoorRunResult RunLocal(const std::string& keys, bool swap) {
    DoorRunOptions o;
    o.BbsDir = Bbs.path();
    o.Keys = keys;
    o.Env = {kNow};
    if (swap) o.Args = {"SWAP"};
    return RunDoor(o);
  }

 private:
  bool made_ = false;
};

class SwapE2eTest : public ::testing::Test, public SampleBbs {
 protected:
  void SetUp() override { ASSERT_TRUE(made()); }
};

// CONTROL.DAT's sixth line is the packing clock (MM-DD-YYYY,HH:MM:SS), which
// runs on from OWLGATE_NOW: two runs a second apart differ there and nowhere
// else. The time of day is blanked so the comparison sees only the packet.
void BlankPackingClock(std::map<std::string, std::string>& packet) {
  for (auto& [name, bytes] : packet) {
    if (fs::path(name).filename() != "CONTROL.DAT") continue;
    size_t at = 0;
    for (int line = 0; line < 5 && at != std::string::npos; ++line) {
      at = bytes.find("\r\n", at);
      if (at != std::string::npos) at += 2;
    }
    const size_t comma = at == std::string::npos ? at : bytes.find(',', at);
    if (comma != std::string::npos && comma + 9 <= bytes.size()) bytes.replace(comma + 1, 8, "hh:mm:ss");
  }
}

struct LocalRun {
  std::map<std::string, std::string> Packet;
  std::string PacketName;
  std::map<std::string, int32_t> Lastreads;
};

// QWK packed with zip, Blue Wave with 7z: the same packet contents and the
// same pointers with and without SWAP.
TEST(SwapLocalDownloadTest, PacketsAndPointersMatchTheRunWithoutSwap) {
  struct Case {
    uint8_t Type;
    uint8_t Archiver;
  } cases[] = {{kPacketQwk, 1}, {kPacketBlueWave, 2}};
  SampleBbs reader_files;  // the sample's WELCOME and NEWS, as the door copies them
  ASSERT_TRUE(reader_files.made());
  for (const Case& c : cases) {
    LocalRun runs[2];
    for (int swap = 0; swap < 2; ++swap) {
      SampleBbs t;
      ASSERT_TRUE(t.made());
      t.SetCallerSettings(c.Type, c.Archiver);
      DoorRunResult r = t.RunLocal("D\r\rYDQQ", swap == 1);
      ASSERT_TRUE(r.ExitedWith(0)) << r.err();
      EXPECT_NE(r.out().find("  No NEW Messages Found...  "), std::string::npos);
      EXPECT_EQ(r.err().find("Dos error"), std::string::npos) << r.err();
      std::string packet = OnlyFileIn(t.Bbs.File("DOWNLOAD"));
      ASSERT_FALSE(packet.empty()) << r.out();
      runs[swap].PacketName = fs::path(packet).filename();
      runs[swap].Packet = UnzipMembers(packet);
      BlankPackingClock(runs[swap].Packet);
      runs[swap].Lastreads = t.AllLastReads();
    }
    EXPECT_EQ(runs[1].PacketName, runs[0].PacketName);
    EXPECT_GE(runs[0].Packet.size(), 4u);
    EXPECT_TRUE(runs[1].Packet == runs[0].Packet) << "packet type " << int{c.Type};
    // The reader files (names without extension) are in both.
    std::string readers;
    for (const auto& [name, bytes] : runs[1].Packet) {
      std::string base = fs::path(name).filename();
      if (base == "WELCOME" || base == "NEWS") {
        readers += base + " ";
        EXPECT_EQ(bytes, ReadFileBytes(reader_files.Bbs.File(base)));
      }
    }
    EXPECT_EQ(readers, "NEWS WELCOME ");
    EXPECT_EQ(runs[1].Lastreads, runs[0].Lastreads);
    EXPECT_EQ(runs[1].Lastreads.at("GENERAL"), 14);
  }
}

TEST_F(SwapE2eTest, AProtocolEndingWithExitCode1IsReportedAndTheDownloadGoesOn) {
  SetCallerSettings(kPacketQwk);
  MakeCallerRemote();
  SetSendCommand("false %F");  // found on the PATH, ends with exit code 1
  std::string seen;
  DoorRunOptions o;
  o.BbsDir = Bbs.path();
  o.Env = {kNow};
  o.Args = {"SWAP"};
  o.Remote = true;
  o.LineKeys = "D\r";
  o.HangUp = true;
  o.Caller = [&](int fd) {
    seen += ReadUntil(fd, "Your choice: ");
    SendAll(fd, "\r");
    seen += ReadUntil(fd, "Update lastread pointers? [");
    SendAll(fd, "Y");
    // "Yes", then the main menu: the pointers were moved before the line
    // drops. (One read: a read up to "Yes" may take the menu with it.)
    seen += ReadUntil(fd, "Command:");
  };
  DoorRunResult r = RunDoor(o);
  EXPECT_NE(r.err().find("Dos error #1\n"), std::string::npos) << r.err();
  EXPECT_EQ(seen.find("Dos error"), std::string::npos);  // never to the caller
  EXPECT_EQ(seen.find("An Unsuccessful Transfer"), std::string::npos);
  EXPECT_NE(seen.find("Update lastread pointers? ["), std::string::npos) << seen;
  EXPECT_EQ(LastRead("GENERAL"), 14);
}

}  // namespace
}  // namespace owlgate::testing
