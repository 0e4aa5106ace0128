// The door killed (SIGKILL) at random moments of a download, a transfer to
// the caller (sz to the caller's rz), a receive of a reply packet (the
// caller's sz to the door's rz) and a reply import, many times each, on a
// sample BBS. After
// every kill: the BBS checks clean, or check --repair makes it clean; no
// lastread pointer moved unless the caller has the whole packet; uploading
// the same reply packet again leaves every reply posted exactly once; and
// the next session on that node runs normally.
//
// OWLGATE_KILL_ROUNDS sets the kills per phase (default 12; 50 for the
// long form). The moments come from a fixed seed, printed with each round,
// so a failing round can be run again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/sample_bbs_home.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";
constexpr int kReplies = 150;

int Rounds() {
  const char* v = std::getenv("OWLGATE_KILL_ROUNDS");
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : 12;
}

ChildOutcome Tool(const std::vector<std::string>& args) {
  ChildOptions o;
  o.Argv = {OWLGATE_BBS_BIN};
  o.Argv.insert(o.Argv.end(), args.begin(), args.end());
  return RunChild(o);
}

// check, and when it finds something, check --repair and check again:
// the BBS must end clean. True when the repair was needed.
bool ExpectCleanOrRepaired(const std::string& bbs) {
  if (Tool({"check", bbs}).ExitCode == 0) return false;
  const ChildOutcome repair = Tool({"check", bbs, "--repair"});
  const ChildOutcome again = Tool({"check", bbs});
  EXPECT_EQ(again.ExitCode, 0) << repair.Out << again.Out;
  return true;
}

// A whole archive, as the real unzip tests it.
bool WholeZip(const std::string& path) {
  ChildOptions o;
  o.Argv = {"/usr/bin/unzip", "-tq", path};
  return RunChild(o).ExitCode == 0;
}

std::string Subject(int i) { return "Killed " + std::to_string(i); }

// How often each reply of the packet is in GENERAL.
std::map<int, int> Posted(const std::string& bbs) {
  std::map<int, int> posted;
  for (const DumpedMessage& m : ParseSubboardDump(DumpSampleSubboard(bbs, "GENERAL"))) {
    const auto it = m.Fields.find("subject");
    if (it == m.Fields.end() || it->second.rfind("Killed ", 0) != 0) continue;
    ++posted[std::stoi(it->second.substr(7))];
  }
  return posted;
}

class KillE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSampleBbs(pristine_.path()));
    UserSettings s;
    s.CallerName = kSampleCaller;
    s.PacketType = kPacketQwk;
    ASSERT_TRUE(WriteSampleCallerSettings(pristine_.path(), s));
  }

  // The sample BBS as it was made, in bbs_.
  void Restore() {
    ChildOptions o;
    o.Argv = {"/bin/sh", "-c",        "rm -rf \"$1\"/* && cp -a \"$2\"/. \"$1\"/",
              "sh",      bbs_.path(), pristine_.path()};
    ASSERT_EQ(RunChild(o).ExitCode, 0);
  }

  // A run of the door killed after `seconds` (if still running then).
  DoorRunResult RunKilled(DoorRunOptions o, double seconds) {
    o.TimeLimitSeconds = seconds;
    return RunDoor(o);
  }

  // How long `o` takes when it is not killed.
  double Duration(const DoorRunOptions& o) {
    const auto start = std::chrono::steady_clock::now();
    const DoorRunResult r = RunDoor(o);
    EXPECT_TRUE(r.ExitedWith(0)) << r.err();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Rounds of an upload of the kReplies replies: `o` killed at a random
  // moment of a run that takes `whole` seconds uncut, then the caller's
  // next session running it again whole. After the kill each reply is in
  // the base at most once; after the next session every reply is there
  // exactly once and the base checks clean. `before_run` puts the packet
  // where the run finds it (the upload directory keeps it unless the
  // import finished; a remote caller sends it again itself).
  void KillUploadRounds(const DoorRunOptions& o, double whole,
                        const std::function<void()>& before_run, const std::string& what) {
    std::uniform_real_distribution<double> moment(0.0, whole * 1.1);
    int killed = 0, repaired = 0, partly = 0;
    for (int round = 1; round <= Rounds(); ++round) {
      Restore();
      before_run();
      const double at = moment(random_);
      SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at) +
                   " s");
      const DoorRunResult r = RunKilled(o, at);
      killed += r.Outcome.TimedOut ? 1 : 0;
      repaired += ExpectCleanOrRepaired(bbs_.path()) ? 1 : 0;
      const std::map<int, int> first = Posted(bbs_.path());
      for (const auto& [i, n] : first) EXPECT_EQ(n, 1) << Subject(i);
      if (!first.empty() && first.size() < static_cast<size_t>(kReplies)) ++partly;
      before_run();
      const DoorRunResult next = RunDoor(o);
      ASSERT_TRUE(next.ExitedWith(0)) << next.err();
      const std::map<int, int> all = Posted(bbs_.path());
      EXPECT_EQ(all.size(), static_cast<size_t>(kReplies));
      for (const auto& [i, n] : all) EXPECT_EQ(n, 1) << Subject(i) << " posted " << n << " times";
      EXPECT_EQ(Tool({"check", bbs_.path()}).ExitCode, 0);
    }
    std::cout << "[ figures  ] " << what << ": " << Rounds() << " rounds, " << killed
              << " killed while running, " << partly << " with part of the packet posted, "
              << repaired << " needed check --repair\n";
    EXPECT_GT(killed, 0);
  }

  TempDir pristine_;
  TempDir bbs_;
  std::mt19937 random_{20261221};
};

TEST_F(KillE2eTest, ADownloadKilledAtAnyMomentMovesNoPointerPastWhatTheCallerHas) {
  DoorRunOptions o;
  o.BbsDir = bbs_.path();
  o.Env = {kNow};
  o.Keys = "D\r\rYQ";  // build, copy into DOWNLOAD/, move the pointers, quit
  Restore();
  const double whole = Duration(o);
  const auto moved = SampleLastReads(bbs_.path(), kSampleCaller);
  Restore();
  const auto before = SampleLastReads(bbs_.path(), kSampleCaller);
  ASSERT_NE(moved, before);
  std::uniform_real_distribution<double> moment(0.0, whole * 1.1);
  int killed = 0, repaired = 0, copied = 0;
  for (int round = 1; round <= Rounds(); ++round) {
    Restore();
    const double at = moment(random_);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at) + " s");
    const DoorRunResult r = RunKilled(o, at);
    killed += r.Outcome.TimedOut ? 1 : 0;
    repaired += ExpectCleanOrRepaired(bbs_.path()) ? 1 : 0;
    const auto after = SampleLastReads(bbs_.path(), kSampleCaller);
    const std::vector<std::string> got = DirectoryEntries(bbs_.File("DOWNLOAD"));
    if (after != before) {
      // Moved only once the caller had the packet, whole.
      ASSERT_EQ(got.size(), 1u);
      EXPECT_TRUE(WholeZip(bbs_.File("DOWNLOAD/" + got[0])));
      EXPECT_EQ(after, moved);
      ++copied;
    }
    // The next session on the node runs normally and finishes the download.
    for (const std::string& f : got) ::unlink(bbs_.File("DOWNLOAD/" + f).c_str());
    const DoorRunResult next = RunDoor(o);
    ASSERT_TRUE(next.ExitedWith(0)) << next.err();
    EXPECT_EQ(SampleLastReads(bbs_.path(), kSampleCaller), moved);
    EXPECT_EQ(Tool({"check", bbs_.path()}).ExitCode, 0);
  }
  std::cout << "[ figures  ] download: " << Rounds() << " rounds, " << killed
            << " killed while running, " << copied << " after the packet was copied, " << repaired
            << " needed check --repair\n";
  EXPECT_GT(killed, 0);
}

TEST_F(KillE2eTest, ATransferKilledAtAnyMomentMovesNoPointerUnlessTheCallerHasThePacket) {
  ASSERT_TRUE(MakeSampleCallerRemote(pristine_.path()));
  TempDir received;
  ChildOutcome rz;
  DoorRunOptions o;
  o.BbsDir = bbs_.path();
  o.Env = {kNow};
  o.Remote = true;
  o.LineKeys = "D\r";
  // The caller: a download with rz and a logoff after it (G: the pointers
  // move without a question once the transfer is good). Each step waits
  // for its prompt; a killed door ends the line.
  o.Caller = [&](int fd) {
    rz = ChildOutcome();
    if (ReadUntil(fd, "Your choice: ", 4000).find("Your choice: ") == std::string::npos) return;
    SendAll(fd, "G");
    if (ReadUntil(fd, "abort Download Session...", 4000).find("Session...") == std::string::npos)
      return;
    rz = ReceiveWithRz(fd, received.path());
  };
  Restore();
  const double whole = Duration(o);
  ASSERT_TRUE(rz.Exited && rz.ExitCode == 0) << rz.Err;
  const auto moved = SampleLastReads(bbs_.path(), kSampleCaller);
  for (const std::string& f : DirectoryEntries(received.path())) ::unlink(received.File(f).c_str());
  Restore();
  const auto before = SampleLastReads(bbs_.path(), kSampleCaller);
  ASSERT_NE(moved, before);
  std::uniform_real_distribution<double> moment(0.0, whole * 1.1);
  int killed = 0, repaired = 0, sent = 0;
  for (int round = 1; round <= Rounds(); ++round) {
    Restore();
    const double at = moment(random_);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at) + " s");
    const DoorRunResult r = RunKilled(o, at);
    killed += r.Outcome.TimedOut ? 1 : 0;
    repaired += ExpectCleanOrRepaired(bbs_.path()) ? 1 : 0;
    const auto after = SampleLastReads(bbs_.path(), kSampleCaller);
    const std::vector<std::string> got = DirectoryEntries(received.path());
    if (after != before) {
      // Moved only after rz had the whole packet.
      EXPECT_TRUE(rz.Exited && rz.ExitCode == 0) << rz.Err;
      ASSERT_EQ(got.size(), 1u);
      EXPECT_TRUE(WholeZip(received.File(got[0])));
      EXPECT_EQ(after, moved);
      ++sent;
    }
    for (const std::string& f : got) ::unlink(received.File(f).c_str());
    // The next session on the node sends the packet and moves the pointers
    // (or, when they moved already, finds no new mail and quits).
    DoorRunOptions again = o;
    if (after == moved) {
      again.Caller = nullptr;
      again.LineKeys = "Q";
    }
    const DoorRunResult next = RunDoor(again);
    ASSERT_TRUE(next.ExitedWith(0)) << next.err() << "\nrz: " << rz.Err;
    EXPECT_EQ(SampleLastReads(bbs_.path(), kSampleCaller), moved);
    for (const std::string& f : DirectoryEntries(received.path()))
      ::unlink(received.File(f).c_str());
    EXPECT_EQ(Tool({"check", bbs_.path()}).ExitCode, 0);
  }
  std::cout << "[ figures  ] transfer: " << Rounds() << " rounds, " << killed
            << " killed while running, " << sent << " after the caller had the packet, " << repaired
            << " needed check --repair\n";
  EXPECT_GT(killed, 0);
}

TEST_F(KillE2eTest, AnImportKilledAtAnyMomentPostsEveryReplyOnceWhenUploadedAgain) {
  TempDir stage;
  std::string messages = std::string("OWLDEMO") + std::string(121, ' ');
  for (int i = 1; i <= kReplies; ++i)
    messages += QwkReplyBlocks(1, "ROBIN HALE", "ALL", Subject(i),
                               "Reply " + std::to_string(i) + " to the killed door\xE3");
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"), messages));
  ASSERT_TRUE(ZipFiles(stage.File("OWLDEMO.REP"), {stage.File("OWLDEMO.MSG")}));
  const std::string packet = ReadFileBytes(stage.File("OWLDEMO.REP"));
  const auto put_packet = [&] {
    ASSERT_TRUE(WriteFileBytes(bbs_.File("UPLOAD/OWLDEMO.REP"), packet));
  };
  DoorRunOptions o;
  o.BbsDir = bbs_.path();
  o.Env = {kNow};
  o.Keys = "U Q";  // upload, the summary's key, quit
  Restore();
  put_packet();
  const double whole = Duration(o);
  ASSERT_EQ(Posted(bbs_.path()).size(), static_cast<size_t>(kReplies));
  KillUploadRounds(o, whole, put_packet, "import");
}

TEST_F(KillE2eTest, AReceiveKilledAtAnyMomentPostsEveryReplyOnceWhenUploadedAgain) {
  ASSERT_TRUE(MakeSampleCallerRemote(pristine_.path()));
  TempDir stage;
  std::string messages = std::string("OWLDEMO") + std::string(121, ' ');
  for (int i = 1; i <= kReplies; ++i)
    messages += QwkReplyBlocks(1, "ROBIN HALE", "ALL", Subject(i),
                               "Reply " + std::to_string(i) + " sent to the killed door\xE3");
  ASSERT_TRUE(WriteFileBytes(stage.File("OWLDEMO.MSG"), messages));
  ASSERT_TRUE(ZipFiles(stage.File("OWLDEMO.REP"), {stage.File("OWLDEMO.MSG")}));
  ChildOutcome sz;
  DoorRunOptions o;
  o.BbsDir = bbs_.path();
  o.Env = {kNow};
  o.Remote = true;
  o.LineKeys = "U";
  // The caller: sz when the door asks, the summary's key, then quit.
  o.Caller = [&](int fd) {
    sz = ChildOutcome();
    if (ReadUntil(fd, "abort...", 4000).find("abort...") == std::string::npos) return;
    sz = SendWithSz(fd, stage.File("OWLDEMO.REP"));
    // Only once the summary asks: a key sent earlier could still be read
    // by the door's rz as the end of the transfer.
    if (ReadUntil(fd, "Press any key...", 4000).find("any key") == std::string::npos) return;
    SendAll(fd, " ");
    ReadUntil(fd, "Command:", 4000);
    SendAll(fd, "Q");
  };
  Restore();
  const double whole = Duration(o);
  ASSERT_EQ(Posted(bbs_.path()).size(), static_cast<size_t>(kReplies));
  KillUploadRounds(
      o, whole, [] {}, "receive");
}

}  // namespace
}  // namespace owlgate::testing
