// The real door on a sample BBS: local and remote downloads of both packet
// types, checked with the real unzip and rz, and the lastread pointers read
// back from the member files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/sample_bbs_home.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";  // a Monday

// The door's output with its ANSI colour and cursor sequences removed.
std::string WithoutAnsi(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1B' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

class DownloadE2eTest : public ::testing::Test, public SampleBbsHome {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeSampleBbs(Bbs.path())); }

  DoorRunResult Run(const std::string& keys) {
    DoorRunOptions o;
    o.BbsDir = Bbs.path();
    o.Keys = keys;
    o.Env = {kNow};
    return RunDoor(o);
  }

  // The packet's own files: what unzip gives without the reader files
  // (WELCOME, NEWS), which must have been copied into the work directory.
  std::vector<std::string> PacketFiles(const std::vector<std::string>& names) {
    for (const char* reader : {"WELCOME", "NEWS"})
      EXPECT_EQ(ReadFileBytes(Bbs.File(std::string("WORK/NODE1/") + reader)),
                ReadFileBytes(Bbs.File(reader)))
          << reader;
    std::vector<std::string> out;
    for (const auto& n : names)
      if (n != "WELCOME" && n != "NEWS") out.push_back(n);
    return out;
  }

  // Names of the files in a zip, sorted, after unpacking it into `into`.
  // Directory parts are dropped as offline readers do (multimail runs
  // "unzip -j").
  static std::vector<std::string> Unzip(const std::string& zip, const std::string& into) {
    ChildOptions c;
    c.Argv = {"/usr/bin/unzip", "-qq", "-o", "-j", zip, "-d", into};
    ChildOutcome o = RunChild(c);
    EXPECT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(into)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir unpacked_;
};

TEST_F(DownloadE2eTest, LocalQwkDownloadThenNothingNew) {
  SetCallerSettings(kPacketQwk);
  const auto before = AllLastReads();
  ASSERT_EQ(before.at("GENERAL"), 8);
  DoorRunResult r = Run("D\r\rYDQQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();

  const std::string packet = Bbs.File("DOWNLOAD/OWLDEMO4.QWK");
  ASSERT_TRUE(PathExists(packet)) << r.out();
  const auto names = Unzip(packet, unpacked_.path());
  // GENERAL 1, TECH 2, FIDONET 3, SYSOP 4 (not readable), ANNOUNCE 5.
  for (const char* f : {"MESSAGES.DAT", "CONTROL.DAT", "001.NDX", "002.NDX", "003.NDX", "005.NDX"})
    EXPECT_NE(std::find(names.begin(), names.end(), f), names.end()) << f;
  EXPECT_EQ(std::find(names.begin(), names.end(), "004.NDX"), names.end());
  const std::string messages = ReadFileBytes(unpacked_.File("MESSAGES.DAT"));
  ASSERT_EQ(messages.size() % 128, 0u);
  EXPECT_EQ(messages.substr(0, 21), "Produced by Owlgate (");
  // 6 + 8 + 9 + 2 new messages, each an index record of its conference.
  const size_t records = ReadFileBytes(unpacked_.File("001.NDX")).size() +
                         ReadFileBytes(unpacked_.File("002.NDX")).size() +
                         ReadFileBytes(unpacked_.File("003.NDX")).size() +
                         ReadFileBytes(unpacked_.File("005.NDX")).size();
  EXPECT_EQ(records, 25u * 5);
  const std::string control = ReadFileBytes(unpacked_.File("CONTROL.DAT"));
  EXPECT_NE(control.find("\r\nROBIN HALE\r\n"), std::string::npos);
  EXPECT_NE(control.find("\r\n5\r\nANNOUNCE\r\n"), std::string::npos);

  const auto after = AllLastReads();
  EXPECT_EQ(after.at("GENERAL"), 14);
  EXPECT_EQ(after.at("TECH"), 12);
  EXPECT_EQ(after.at("FIDONET"), 9);
  EXPECT_EQ(after.at("ANNOUNCE"), 5);
  // The second D finds nothing.
  EXPECT_NE(r.out().find("  No NEW Messages Found...  "), std::string::npos);
}

// The fields of each message of a subboard by number, as `owlgate-bbs dump`
// shows them.
std::map<int, std::map<std::string, std::string>> DumpedMessages(const std::string& dump) {
  std::map<int, std::map<std::string, std::string>> out;
  for (DumpedMessage& m : ParseSubboardDump(dump))
    out[std::stoi(m.Fields.at("number"))] = std::move(m.Fields);
  return out;
}

std::string Two(const std::string& v) { return v.size() == 1 ? "0" + v : v; }

// Each message's own date and its place in its thread as the sample's
// GENERAL (conference and area 1) holds them, in both packet formats: the
// number of the message answered (its reply-to DateKey found in the base)
// and, in Blue Wave, the number of its first reply.
TEST_F(DownloadE2eTest, PacketsCarryEachMessagesDateAndThreadAsTheBaseHoldsThem) {
  const auto base = DumpedMessages(DumpSampleSubboard(Bbs.path(), "GENERAL"));
  auto number_of_key = [&](const std::string& key) {
    for (const auto& [n, m] : base)
      if (key != "0" && m.at("dateKey") == key) return n;
    return 0;
  };
  auto first_reply = [&](int n) {
    const int next = number_of_key(base.at(n).at("threadNext"));
    return next != 0 && base.at(next).at("replyTo") == base.at(n).at("dateKey") ? next : 0;
  };

  SetCallerSettings(kPacketQwk);
  ASSERT_TRUE(Run("D\r\rNQ").ExitedWith(0));  // pointers kept for the second packet
  Unzip(Bbs.File("DOWNLOAD/OWLDEMO4.QWK"), unpacked_.path());
  const std::string messages = ReadFileBytes(unpacked_.File("MESSAGES.DAT"));
  int checked = 0, answering = 0;
  for (size_t pos = 128; pos + 128 <= messages.size();
       pos += 128 * static_cast<size_t>(std::stoi(messages.substr(pos + 116, 6)))) {
    if (messages[pos + 123] != 1) continue;
    const int n = std::stoi(messages.substr(pos + 1, 7));
    const auto& m = base.at(n);
    EXPECT_EQ(messages.substr(pos + 8, 13), Two(m.at("month")) + "-" + Two(m.at("day")) + "-" +
                                                Two(m.at("year")) + Two(m.at("hour")) + ":" +
                                                Two(m.at("minute")))
        << n;
    const int answered = number_of_key(m.at("replyTo"));
    std::string reference = answered == 0 ? "" : std::to_string(answered);
    reference.resize(8, ' ');
    EXPECT_EQ(messages.substr(pos + 108, 8), reference) << n;
    ++checked;
    if (answered != 0) ++answering;
  }
  EXPECT_EQ(checked, 6);  // GENERAL 9 to 14
  EXPECT_GT(answering, 0);
  EXPECT_LT(answering, checked);

  SetCallerSettings(kPacketBlueWave);
  ASSERT_TRUE(Run("D\r\rNQ").ExitedWith(0));
  TempDir bw;
  Unzip(Bbs.File("DOWNLOAD/OWLDEMO.MO1"), bw.path());
  const std::string fti = ReadFileBytes(bw.File("OWLDEMO.FTI"));
  ASSERT_GE(fti.size(), 6 * 186u);
  int with_reply = 0;
  for (size_t i = 0; i < 6; ++i) {  // GENERAL's records come first
    const Bytes r(reinterpret_cast<const uint8_t*>(fti.data()) + i * 186, 186);
    const int n = GetU16(r, 164);
    const auto& m = base.at(n);
    EXPECT_EQ(GetU16(r, 166), number_of_key(m.at("replyTo"))) << n;
    EXPECT_EQ(GetU16(r, 168), first_reply(n)) << n;
    if (first_reply(n) != 0) ++with_reply;
    // "DD Mon YY  HH:MM:00" and one zero byte.
    EXPECT_EQ(fti.substr(i * 186 + 144, 20),
              Two(m.at("day")) + fti.substr(i * 186 + 146, 5) + Two(m.at("year")) + "  " +
                  Two(m.at("hour")) + ":" + Two(m.at("minute")) + ":00" + std::string(1, '\0'))
        << n;
  }
  EXPECT_GT(with_reply, 0);
}

TEST_F(DownloadE2eTest, LocalBlueWaveDownloadWithTheSecondArchiver) {
  SetCallerSettings(kPacketBlueWave, /*archiver=*/2);  // 7-Zip
  DoorRunResult r = Run("D\r\rYDQQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  // Monday: .MO, the counter restarting at 1 on a new day.
  const std::string packet = OnlyFileIn(Bbs.File("DOWNLOAD"));
  ASSERT_EQ(fs::path(packet).filename(), "OWLDEMO.MO1") << r.out();
  EXPECT_NE(r.out().find("Please wait... [7-Zip]"), std::string::npos);
  const auto names = Unzip(packet, unpacked_.path());
  EXPECT_EQ(PacketFiles(names),
            (std::vector<std::string>{"OWLDEMO.DAT", "OWLDEMO.FTI", "OWLDEMO.INF", "OWLDEMO.MIX"}));
  // Four joined readable areas, 25 messages.
  EXPECT_EQ(ReadFileBytes(unpacked_.File("OWLDEMO.MIX")).size(), 4u * 14);
  EXPECT_EQ(ReadFileBytes(unpacked_.File("OWLDEMO.FTI")).size(), 25u * 186);
  const std::string dat = ReadFileBytes(unpacked_.File("OWLDEMO.DAT"));
  ASSERT_FALSE(dat.empty());
  EXPECT_EQ(dat[0], ' ');
  EXPECT_EQ(LastRead("TECH"), 12);
  EXPECT_NE(r.out().find("  No NEW Messages Found...  "), std::string::npos);
  // The Blue Wave work files are cleaned up after the download.
  EXPECT_FALSE(PathExists(Bbs.File("WORK/NODE1/OWLDEMO.FTI")));
}

TEST_F(DownloadE2eTest, SizeLimitCutsThePacketAndTheLastreadUpdate) {
  SetCallerSettings(kPacketQwk, /*archiver=*/1, /*max_k=*/1);
  DoorRunResult r = Run("D\r\rYQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.out().find("Maximum Packet size reached! "), std::string::npos);
  // The last header block in MESSAGES.DAT names the cut-off message.
  const std::string messages = ReadFileBytes(Bbs.File("WORK/NODE1/MESSAGES.DAT"));
  ASSERT_GT(messages.size(), 1024u);
  const std::string ndx = ReadFileBytes(Bbs.File("WORK/NODE1/001.NDX"));
  ASSERT_GE(ndx.size(), 5u);
  EXPECT_FALSE(PathExists(Bbs.File("WORK/NODE1/002.NDX")));
  // Header block of the last GENERAL message: its number at offset 1.
  size_t pos = 128;
  int32_t last_number = 0;
  while (pos < messages.size()) {
    last_number = std::stoi(messages.substr(pos + 1, 7));
    pos += 128 * static_cast<size_t>(std::stoi(messages.substr(pos + 116, 6)));
  }
  EXPECT_GT(last_number, 8);
  EXPECT_LT(last_number, 14);
  EXPECT_EQ(LastRead("GENERAL"), last_number);
  EXPECT_EQ(LastRead("TECH"), 4);
  EXPECT_EQ(LastRead("FIDONET"), 0);
  EXPECT_EQ(LastRead("ANNOUNCE"), 3);
}

TEST_F(DownloadE2eTest, AnUnreadableBaseIsReportedOnceAndNeverPacked) {
  ASSERT_EQ(std::remove(Bbs.File("MSGS/TECH.HDR").c_str()), 0);
  SetCallerSettings(kPacketQwk);
  DoorRunResult r = Run("DR\r\rYQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  const std::string out = WithoutAnsi(r.out());
  // Counted once (the redraw does not reread), no row; the other rows keep
  // their table numbers.
  const size_t first = out.find("Not Open SUB!");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("Not Open SUB!", first + 1), std::string::npos);
  EXPECT_EQ(out.find(" - TECH "), std::string::npos);
  EXPECT_NE(out.find("   3 - FIDONET "), std::string::npos);
  // TECH was never found readable, so it is not listed; it keeps its
  // conference number, so FIDONET is still conference 3.
  const std::string control = ReadFileBytes(Bbs.File("WORK/NODE1/CONTROL.DAT"));
  EXPECT_EQ(control.find("TECH"), std::string::npos);
  EXPECT_NE(control.find("\r\n3\r\nFIDONET\r\n"), std::string::npos);
  EXPECT_FALSE(PathExists(Bbs.File("WORK/NODE1/002.NDX")));
  EXPECT_TRUE(PathExists(Bbs.File("WORK/NODE1/003.NDX")));
  EXPECT_EQ(LastRead("TECH"), 4);
  EXPECT_EQ(LastRead("FIDONET"), 9);
}

// The same remote download through the command processor and with the word
// SWAP (given in lower case: the door takes the word in any case), where the
// send program runs through the direct executor.
class RemoteDownloadE2eTest : public DownloadE2eTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RemoteDownloadE2eTest, RemoteDownloadWithRzThenLogoff) {
  SetCallerSettings(kPacketQwk);
  MakeCallerRemote();
  TempDir received;
  ChildOutcome rz;
  DoorRunOptions o;
  o.BbsDir = Bbs.path();
  o.Env = {kNow};
  if (GetParam()) o.Args = {"swap"};
  o.Remote = true;
  o.LineKeys = "D\r";
  o.Caller = [&](int fd) {
    ReadUntil(fd, "Your choice: ");
    SendAll(fd, "G");
    ReadUntil(fd, "abort Download Session...");
    rz = ReceiveWithRz(fd, received.path());
  };
  DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(rz.Exited && rz.ExitCode == 0) << rz.Err;
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(r.err().find("Dos error"), std::string::npos) << r.err();

  const std::string packet = received.File("OWLDEMO4.QWK");
  ASSERT_TRUE(PathExists(packet));
  // Logged off: the sent packet is gone from the work directory, the
  // pointers moved without a question.
  EXPECT_FALSE(PathExists(Bbs.File("WORK/NODE1/OWLDEMO4.QWK")));
  EXPECT_EQ(LastRead("GENERAL"), 14);
  // What arrived is the packet built from the work files, byte for byte.
  const auto names = Unzip(packet, unpacked_.path());
  for (const std::string& name : names)
    EXPECT_EQ(ReadFileBytes(unpacked_.File(name)), ReadFileBytes(Bbs.File("WORK/NODE1/" + name)))
        << name;
  EXPECT_NE(std::find(names.begin(), names.end(), "MESSAGES.DAT"), names.end());
}

INSTANTIATE_TEST_SUITE_P(CommandProcessorAndSwap, RemoteDownloadE2eTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Swap" : "CommandProcessor");
                         });

}  // namespace
}  // namespace owlgate::testing
