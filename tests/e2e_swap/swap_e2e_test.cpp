// The real door started with the word SWAP on a sample BBS: downloads and
// uploads run their archivers and transfer programs through the direct
// executor and must come out exactly as through the command processor.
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

constexpr const char* kCaller = "Robin Hale";
constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";

std::string Padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// One QWK reply to conference 1 (GENERAL) in a packet file OWLDEMO.MSG.
std::string QwkReplyFile(const std::string& subject) {
  std::string file = Padded("OWLDEMO", 128);
  std::string text = "Sent from a door run with SWAP.\xE3";
  text.resize(128, ' ');
  std::string h(128, ' ');
  h[0] = ' ';
  h.replace(1, 7, Padded("1", 7));
  h.replace(8, 8, "12-21-26");
  h.replace(16, 5, "09:30");
  h.replace(21, 25, Padded("ALL", 25));
  h.replace(46, 25, Padded("ROBIN HALE", 25));
  h.replace(71, 25, Padded(subject, 25));
  h.replace(116, 6, Padded("2", 6));
  h[122] = '\xE1';
  h[123] = 1;
  h[124] = 0;
  return file + h + text;
}

// A sample BBS in a temporary directory and what the tests do with it.
class SampleBbs : public SampleBbsHome {
 public:
  SampleBbs() { made_ = MakeSampleBbs(bbs_.path()); }
  bool made() const { return made_; }

  void SetSendCommand(const std::string& command) {
    std::string raw = ReadFileBytes(bbs_.File("CONFIG.OWG"));
    ASSERT_EQ(raw.size(), kDoorConfigSize);
    std::vector<uint8_t> rec(raw.begin(), raw.end());
    DoorConfig cfg = DecodeDoorConfig(rec);
    cfg.ProtocolDownloadCommands[0] = command;
    EncodeDoorConfig(cfg, rec);
    ASSERT_TRUE(WriteFileBytes(bbs_.File("CONFIG.OWG"), std::string(rec.begin(), rec.end())));
  }

  int32_t LastRead(const std::string& subboard) {
    return SampleLastRead(bbs_.path(), subboard, kCaller);
  }
  std::map<std::string, int32_t> AllLastReads() { return SampleLastReads(bbs_.path(), kCaller); }

  DoorRunResult RunLocal(const std::string& keys, bool swap) {
    DoorRunOptions o;
    o.bbs_dir = bbs_.path();
    o.keys = keys;
    o.env = {kNow};
    if (swap) o.args = {"SWAP"};
    return RunDoor(o);
  }

  std::string Dump(const std::string& subboard) {
    return DumpSampleSubboard(bbs_.path(), subboard);
  }

  // file name -> contents of everything in an archive.
  static std::map<std::string, std::string> Unpack(const std::string& archive) {
    TempDir into;
    ChildOptions c;
    c.argv = {"/usr/bin/unzip", "-qq", "-o", archive, "-d", into.path()};
    ChildOutcome o = RunChild(c);
    EXPECT_TRUE(o.exited && o.exit_code == 0) << o.err;
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(into.path())) {
      if (e.is_regular_file()) {
        files[fs::relative(e.path(), into.path()).string()] = ReadFileBytes(e.path());
      }
    }
    return files;
  }

  static std::string OnlyFileIn(const std::string& dir) {
    std::string found;
    for (const auto& e : fs::directory_iterator(dir)) found = e.path().string();
    return found;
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
  std::map<std::string, std::string> packet;
  std::string packet_name;
  std::map<std::string, int32_t> lastreads;
};

// QWK packed with zip, Blue Wave with 7z: the same packet contents and the
// same pointers with and without SWAP.
TEST(SwapLocalDownloadTest, PacketsAndPointersMatchTheRunWithoutSwap) {
  struct Case {
    uint8_t type;
    uint8_t archiver;
  } cases[] = {{kPacketQwk, 1}, {kPacketBlueWave, 2}};
  SampleBbs reader_files;  // the sample's WELCOME and NEWS, as the door copies them
  ASSERT_TRUE(reader_files.made());
  for (const Case& c : cases) {
    LocalRun runs[2];
    for (int swap = 0; swap < 2; ++swap) {
      SampleBbs t;
      ASSERT_TRUE(t.made());
      t.SetCallerSettings(c.type, c.archiver);
      DoorRunResult r = t.RunLocal("D\r\rYDQQ", swap == 1);
      ASSERT_TRUE(r.ExitedWith(0)) << r.err();
      EXPECT_NE(r.out().find("  No NEW Messages Found...  "), std::string::npos);
      EXPECT_EQ(r.err().find("Dos error"), std::string::npos) << r.err();
      std::string packet = SampleBbs::OnlyFileIn(t.bbs_.File("DOWNLOAD"));
      ASSERT_FALSE(packet.empty()) << r.out();
      runs[swap].packet_name = fs::path(packet).filename();
      runs[swap].packet = SampleBbs::Unpack(packet);
      BlankPackingClock(runs[swap].packet);
      runs[swap].lastreads = t.AllLastReads();
    }
    EXPECT_EQ(runs[1].packet_name, runs[0].packet_name);
    EXPECT_GE(runs[0].packet.size(), 4u);
    EXPECT_TRUE(runs[1].packet == runs[0].packet) << "packet type " << int{c.type};
    // The reader files (names without extension) are in both.
    std::string readers;
    for (const auto& [name, bytes] : runs[1].packet) {
      std::string base = fs::path(name).filename();
      if (base == "WELCOME" || base == "NEWS") {
        readers += base + " ";
        EXPECT_EQ(bytes, ReadFileBytes(reader_files.bbs_.File(base)));
      }
    }
    EXPECT_EQ(readers, "NEWS WELCOME ");
    EXPECT_EQ(runs[1].lastreads, runs[0].lastreads);
    EXPECT_EQ(runs[1].lastreads.at("GENERAL"), 14);
  }
}

TEST_F(SwapE2eTest, RemoteDownloadSendsThePacketWithSz) {
  SetCallerSettings(kPacketQwk);
  MakeCallerRemote();
  TempDir received;
  ChildOutcome rz;
  DoorRunOptions o;
  o.bbs_dir = bbs_.path();
  o.env = {kNow};
  o.args = {"swap"};
  o.remote = true;
  o.line_keys = "D\r";
  o.caller = [&](int fd) {
    ReadUntil(fd, "Your choice: ");
    SendAll(fd, "G");
    ReadUntil(fd, "abort Download Session...");
    rz = ReceiveWithRz(fd, received.path());
  };
  DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(rz.exited && rz.exit_code == 0) << rz.err;
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(r.err().find("Dos error"), std::string::npos) << r.err();
  const std::string packet = received.File("OWLDEMO4.QWK");
  ASSERT_TRUE(PathExists(packet));
  for (const auto& [name, bytes] : Unpack(packet)) {
    EXPECT_EQ(bytes, ReadFileBytes(bbs_.File("WORK/NODE1/" + name))) << name;
  }
  EXPECT_EQ(LastRead("GENERAL"), 14);
}

TEST_F(SwapE2eTest, AProtocolEndingWithExitCode1IsReportedAndTheDownloadGoesOn) {
  SetCallerSettings(kPacketQwk);
  MakeCallerRemote();
  SetSendCommand("false %F");  // found on the PATH, ends with exit code 1
  std::string seen;
  DoorRunOptions o;
  o.bbs_dir = bbs_.path();
  o.env = {kNow};
  o.args = {"SWAP"};
  o.remote = true;
  o.line_keys = "D\r";
  o.hang_up = true;
  o.caller = [&](int fd) {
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

TEST(SwapLocalUploadTest, RepliesAreImportedWithAndWithoutSwap) {
  for (bool swap : {false, true}) {
    SampleBbs t;
    ASSERT_TRUE(t.made());
    t.SetCallerSettings(kPacketQwk);
    TempDir packing;
    ASSERT_TRUE(WriteFileBytes(packing.File("OWLDEMO.MSG"), QwkReplyFile("Local reply")));
    ASSERT_TRUE(ZipFiles(t.bbs_.File("UPLOAD/OWLDEMO.REP"), {packing.File("OWLDEMO.MSG")}));

    DoorRunResult r = t.RunLocal("U Q", swap);
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    EXPECT_EQ(r.err().find("Dos error"), std::string::npos) << r.err();
    EXPECT_NE(t.Dump("GENERAL").find("Local reply"), std::string::npos) << "swap " << swap;
    // The unpacked reply and the received packet are gone.
    EXPECT_FALSE(PathExists(t.bbs_.File("WORK/NODE1/OWLDEMO.MSG")));
    EXPECT_FALSE(PathExists(t.bbs_.File("OWLDEMO.REP")));
  }
}

TEST_F(SwapE2eTest, RemoteUploadReceivesWithRz) {
  SetCallerSettings(kPacketQwk);
  MakeCallerRemote();
  TempDir caller_dir;
  ASSERT_TRUE(WriteFileBytes(caller_dir.File("OWLDEMO.MSG"), QwkReplyFile("Remote swap reply")));
  ASSERT_TRUE(ZipFiles(caller_dir.File("OWLDEMO.REP"), {caller_dir.File("OWLDEMO.MSG")}));

  ChildOutcome sz;
  DoorRunOptions o;
  o.bbs_dir = bbs_.path();
  o.env = {kNow};
  o.args = {"SWAP"};
  o.remote = true;
  o.line_keys = "U";
  o.caller = [&](int fd) {
    ReadUntil(fd, "abort...");
    sz = SendWithSz(fd, caller_dir.File("OWLDEMO.REP"));
    // Only once the summary asks: a key sent earlier could still be read
    // by the door's rz as the end of the transfer.
    ReadUntil(fd, "Press any key...", 10000);
    SendAll(fd, " ");
    ReadUntil(fd, "Quit (Return to BBS)", 10000);
    SendAll(fd, "Q");
  };
  DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(sz.exited && sz.exit_code == 0) << sz.err;
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(r.err().find("Dos error"), std::string::npos) << r.err();
  EXPECT_NE(Dump("GENERAL").find("Remote swap reply"), std::string::npos);
}

}  // namespace
}  // namespace owlgate::testing
