// Several real door processes on the nodes of one sample BBS (owlgate-bbs
// init --node-dirs: each node's CONFIG.SL2 with its own caller, one door
// directory), remote callers on socket pairs with the real sz and rz, all
// at the same time. One node's archiver is slowed by a wrapper that sleeps,
// so its packing and unpacking overlap the other node's whole call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "door/user_settings.h"
#include "packet/bluewave_reply_records.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";  // a Monday
// The callers of nodes 1 to 4, as owlgate-bbs init --node-dirs seats them.
const char* const kCallers[] = {"Robin Hale", "Sam Ito", "Alex Moreno", "Lee Park"};
constexpr uint8_t kSlowArchiver = 3;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class NodesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSampleBbs(bbs_.path(), {"--nodes", "4", "--node-dirs"}));
    // Archiver slot 3 is zip again, a second late: packing or unpacking on
    // that node is still going on while the other node's call runs.
    ASSERT_TRUE(WriteFileBytes(bbs_.File("slowarc"), "sleep 1\nexec \"$@\"\n"));
    ASSERT_TRUE(PatchSampleDoorConfig(bbs_.path(), [](DoorConfig& c) {
      c.ArchiverNames[kSlowArchiver - 1] = "Slow ZIP";
      c.ArchiverCompressCommands[kSlowArchiver - 1] = "sh slowarc zip -jq %F %S";
      c.ArchiverExtractCommands[kSlowArchiver - 1] = "sh slowarc unzip -oq %F -d %D";
    }));
    for (int node = 1; node <= 4; ++node)
      ASSERT_TRUE(PatchSampleSystemConfig(NodeDir(bbs_.path(), node), [](SystemConfig& cfg) {
        cfg.RemoteFlagA = 1;
        cfg.RemoteFlagB = 1;
      }));
  }

  static std::string NodeDir(const std::string& bbs, int node) {
    return bbs + "/NODE" + std::to_string(node);
  }

  // OWLGATE.USR with one record per node's caller: `packet_type` for all,
  // node 2's caller on the slow archiver.
  static void WriteSettings(const std::string& bbs, uint8_t packet_type) {
    std::string file;
    for (int i = 0; i < 4; ++i) {
      UserSettings s;
      s.CallerName = kCallers[i];
      s.RecordNumber = i;
      s.PacketType = packet_type;
      s.PacketSequence = 3;  // the same for all: every caller's packet has one name
      s.Archiver = i == 1 ? kSlowArchiver : 1;
      std::vector<uint8_t> record(kUserSettingsSize);
      EncodeUserSettings(s, record);
      file.append(record.begin(), record.end());
    }
    ASSERT_TRUE(WriteFileBytes(bbs + "/OWLGATE.USR", file));
  }

  // The door on `node` of `bbs` with a remote caller whose side is `caller`.
  static DoorRunResult RunNode(const std::string& bbs, int node,
                               const std::function<void(int)>& caller,
                               const std::string& line_keys) {
    DoorRunOptions o;
    o.BbsDir = bbs;
    o.Env = {kNow, "SLBBS=" + NodeDir(bbs, node)};
    o.Remote = true;
    o.LineKeys = line_keys;
    o.Caller = caller;
    o.TimeLimitSeconds = 20;
    return RunDoor(o);
  }

  // Sends `key` every half second until `marker` arrives (at most 20 s).
  static void KeyUntil(int fd, const std::string& key, const std::string& marker) {
    std::string seen;
    for (int i = 0; i < 40 && seen.find(marker) == std::string::npos; ++i) {
      SendAll(fd, key);
      seen += ReadUntil(fd, marker, 500);
    }
  }

  // A download on `node`: ENTER at the Select screen, rz into `into`, no
  // lastread update (so every round finds the same mail), then Q.
  static DoorRunResult Download(const std::string& bbs, int node, const std::string& into,
                                ChildOutcome& rz) {
    return RunNode(
        bbs, node,
        [&](int fd) {
          ReadUntil(fd, "Your choice: ", 10000);
          SendAll(fd, "\r");
          ReadUntil(fd, "abort Download Session...", 10000);
          rz = ReceiveWithRz(fd, into);
          // The lastread question may have gone to the caller's rz before it
          // ended, and a key sent while the door's sz is still winding up
          // is the transfer's: N until the main menu is back (N means
          // nothing there).
          KeyUntil(fd, "N", "Command:");
          SendAll(fd, "Q");
        },
        "D\r");
  }

  // An upload of `packet` with sz on `node`, then Q.
  static DoorRunResult Upload(const std::string& bbs, int node, const std::string& packet,
                              ChildOutcome& sz) {
    return RunNode(
        bbs, node,
        [&](int fd) {
          ReadUntil(fd, "abort...", 10000);
          sz = SendWithSz(fd, packet);
          ReadUntil(fd, "Press any key", 15000);
          SendAll(fd, " ");
          ReadUntil(fd, "Command:", 10000);
          SendAll(fd, "Q");
        },
        "U");
  }

  static void ExpectCheckClean(const std::string& bbs) {
    ScopedEnv slbbs("SLBBS", NodeDir(bbs, 1));
    ExpectSampleCheckClean(bbs);
  }

  TempDir bbs_;
};

// Two callers, one packet name: node 1 and node 2 download at once, node 2
// packing a second longer. Each gets, member for member and byte for byte,
// the packet the same download gives when that node runs alone.
TEST_F(NodesE2eTest, TwoNodesAtOnceGetWhatEachGetsAlone) {
  WriteSettings(bbs_.path(), kPacketBlueWave);
  TempDir alone_bbs;
  fs::copy(bbs_.path(), alone_bbs.path(), fs::copy_options::recursive);

  std::map<int, std::map<std::string, std::string>> alone;
  for (int node : {1, 2}) {
    TempDir into;
    ChildOutcome rz;
    const DoorRunResult r = Download(alone_bbs.path(), node, into.path(), rz);
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    ASSERT_TRUE(rz.Exited && rz.ExitCode == 0) << rz.Err;
    EXPECT_EQ(fs::path(OnlyFileIn(into.path())).filename(), "OWLDEMO.MO1");
    alone[node] = UnzipMembers(OnlyFileIn(into.path()));
  }
  ASSERT_NE(alone[1], alone[2]);  // two callers, two different packets

  TempDir into1, into2;
  ChildOutcome rz1, rz2;
  DoorRunResult r1, r2;
  std::thread node2([&] { r2 = Download(bbs_.path(), 2, into2.path(), rz2); });
  r1 = Download(bbs_.path(), 1, into1.path(), rz1);
  node2.join();
  for (const DoorRunResult* r : {&r1, &r2}) {
    EXPECT_TRUE(r->ExitedWith(0)) << r->err();
    EXPECT_EQ(r->err().find("Runtime error"), std::string::npos) << r->err();
  }
  ASSERT_TRUE(rz1.Exited && rz1.ExitCode == 0) << rz1.Err;
  ASSERT_TRUE(rz2.Exited && rz2.ExitCode == 0) << rz2.Err;
  EXPECT_EQ(UnzipMembers(OnlyFileIn(into1.path())), alone[1]);
  EXPECT_EQ(UnzipMembers(OnlyFileIn(into2.path())), alone[2]);
  // Nothing of either node lies in WorkDir itself, only in their areas.
  std::vector<std::string> work;
  for (const auto& e : fs::directory_iterator(bbs_.File("WORK")))
    work.push_back(e.path().filename());
  std::sort(work.begin(), work.end());
  EXPECT_EQ(work, (std::vector<std::string>{"NODE1", "NODE2"}));
  ExpectCheckClean(bbs_.path());
}

// Node 1 uploads a QWK reply while node 2 uploads a Blue Wave one, unpacking
// a second later: every reply is posted, each under its own caller.
TEST_F(NodesE2eTest, TwoUploadsAtOncePostEveryReplyUnderItsOwnCaller) {
  WriteSettings(bbs_.path(), kPacketQwk);
  // Node 2's caller uses Blue Wave.
  {
    std::string usr = ReadFileBytes(bbs_.File("OWLGATE.USR"));
    usr[kUserSettingsSize + 35] = static_cast<char>(kPacketBlueWave);
    ASSERT_TRUE(WriteFileBytes(bbs_.File("OWLGATE.USR"), usr));
  }
  TempDir caller1, caller2;
  ASSERT_TRUE(WriteFileBytes(
      caller1.File("OWLDEMO.MSG"),
      QwkReplyMessages("OWLDEMO", 1, "ROBIN HALE", "From node one", "Robin on node 1") +
          QwkReplyMessages("", 2, "ROBIN HALE", "Tech from one", "Robin again").substr(128)));
  ASSERT_TRUE(ZipFiles(caller1.File("OWLDEMO.REP"), {caller1.File("OWLDEMO.MSG")}));
  UpiRecord general;
  general.From = "Sam Ito";
  general.To = "All";
  general.Subject = "From node two";
  general.UnixDate = 1766311200u;
  general.FileName = "REPLY1.TXT";
  general.AreaTag = "GENERAL";
  UpiRecord tech = general;
  tech.Subject = "Tech from two";
  tech.FileName = "REPLY2.TXT";
  tech.AreaTag = "TECH";
  const std::string upi = std::string(55, 'h') + RecordBytes(general) + RecordBytes(tech);
  ASSERT_TRUE(WriteFileBytes(caller2.File("OWLDEMO.UPI"), upi));
  ASSERT_TRUE(WriteFileBytes(caller2.File("REPLY1.TXT"), "Sam on node 2\r\n"));
  ASSERT_TRUE(WriteFileBytes(caller2.File("REPLY2.TXT"), "Sam again\r\n"));
  ASSERT_TRUE(ZipFiles(
      caller2.File("OWLDEMO.NEW"),
      {caller2.File("OWLDEMO.UPI"), caller2.File("REPLY1.TXT"), caller2.File("REPLY2.TXT")}));

  ChildOutcome sz1, sz2;
  DoorRunResult r1, r2;
  std::thread node2([&] { r2 = Upload(bbs_.path(), 2, caller2.File("OWLDEMO.NEW"), sz2); });
  r1 = Upload(bbs_.path(), 1, caller1.File("OWLDEMO.REP"), sz1);
  node2.join();
  EXPECT_TRUE(r1.ExitedWith(0)) << r1.err();
  EXPECT_TRUE(r2.ExitedWith(0)) << r2.err();
  EXPECT_TRUE(sz1.Exited && sz1.ExitCode == 0) << sz1.Err;
  EXPECT_TRUE(sz2.Exited && sz2.ExitCode == 0) << sz2.Err;

  ScopedEnv slbbs("SLBBS", NodeDir(bbs_.path(), 1));
  // Subject -> author, for the messages the uploads added.
  std::map<std::string, std::string> posted;
  for (const char* subboard : {"GENERAL", "TECH"}) {
    const std::string dump = DumpSampleSubboard(bbs_.path(), subboard);
    for (size_t at = dump.find("  subject: "); at != std::string::npos;
         at = dump.find("  subject: ", at + 1)) {
      const std::string subject = dump.substr(at + 11, dump.find('\n', at) - at - 11);
      const size_t from = dump.rfind("  from: ", at);
      posted[subject] = dump.substr(from + 8, dump.find('\n', from) - from - 8);
    }
  }
  EXPECT_EQ(Upper(posted["From node one"]), "ROBIN HALE") << r1.out();
  EXPECT_EQ(Upper(posted["Tech from one"]), "ROBIN HALE");
  EXPECT_EQ(Upper(posted["From node two"]), "SAM ITO") << r2.out();
  EXPECT_EQ(Upper(posted["Tech from two"]), "SAM ITO");
  ExpectCheckClean(bbs_.path());
}

// Four nodes download at once, three rounds: no node stops with a run-time
// error and every packet arrives whole.
TEST_F(NodesE2eTest, FourNodesDownloadingAtOnceForThreeRounds) {
  WriteSettings(bbs_.path(), kPacketBlueWave);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<TempDir>> into;
    std::vector<ChildOutcome> rz(4);
    std::vector<DoorRunResult> runs(4);
    std::vector<std::thread> nodes;
    for (int node = 1; node <= 4; ++node) into.push_back(std::make_unique<TempDir>());
    for (int node = 1; node <= 4; ++node)
      nodes.emplace_back([&, node] {
        runs[node - 1] = Download(bbs_.path(), node, into[node - 1]->path(), rz[node - 1]);
      });
    for (std::thread& t : nodes) t.join();
    for (int node = 1; node <= 4; ++node) {
      SCOPED_TRACE("round " + std::to_string(round) + ", node " + std::to_string(node));
      const DoorRunResult& r = runs[node - 1];
      EXPECT_TRUE(r.ExitedWith(0)) << r.err();
      EXPECT_EQ(r.err().find("Runtime error"), std::string::npos) << r.err();
      EXPECT_TRUE(rz[node - 1].Exited && rz[node - 1].ExitCode == 0) << rz[node - 1].Err;
      const auto members = UnzipMembers(OnlyFileIn(into[node - 1]->path()));
      for (const char* name :
           {"OWLDEMO.INF", "OWLDEMO.MIX", "OWLDEMO.FTI", "OWLDEMO.DAT", "WELCOME", "NEWS"})
        EXPECT_EQ(members.count(name), 1u) << name;
      // The caller's own name is in the packet's .INF, no other caller's
      // (Sam Ito, node 2's caller, is also the sysop the .INF names).
      const std::string inf = members.count("OWLDEMO.INF") ? members.at("OWLDEMO.INF") : "";
      EXPECT_NE(inf.find(kCallers[node - 1]), std::string::npos);
      for (int other : {0, 2, 3})
        if (other != node - 1) {
          EXPECT_EQ(inf.find(kCallers[other]), std::string::npos) << kCallers[other];
        }
    }
  }
  ExpectCheckClean(bbs_.path());
}

}  // namespace
}  // namespace owlgate::testing
