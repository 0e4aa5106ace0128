// Nodes on two hosts: one sample BBS (owlgate-bbs init --node-dirs) on a
// GlusterFS test volume, nodes 1 and 2 on host A's mount and nodes 3 and 4
// on host B's, each door run in its host's network namespace with a remote
// caller on a socket pair and the caller's real sz and rz. All four call at
// once, each downloading a packet (Blue Wave on nodes 1 and 3, QWK on 2 and
// 4) and uploading a reply packet, while `owlgate-bbs post` loops on both
// hosts post into the same subboards. Three rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/user_settings.h"
#include "packet/bluewave_records.h"
#include "packet/bluewave_reply_records.h"
#include "packet/qwk_block.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/gluster_volume.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr const char* kNow = "OWLGATE_NOW=2026-12-21T10:00:00";
// The callers of nodes 1 to 4, as owlgate-bbs init --node-dirs seats them.
const char* const kCallers[] = {"Robin Hale", "Sam Ito", "Alex Moreno", "Lee Park"};
constexpr int kRounds = 3;
constexpr int kPostsPerLoop = 6;
const char* const kSubboards[] = {"GENERAL", "TECH"};

int HostOf(int node) { return node <= 2 ? 1 : 2; }
bool QwkNode(int node) { return node % 2 == 0; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Sends `key` every half second until `marker` arrives (at most 20 s).
void KeyUntil(int fd, const std::string& key, const std::string& marker) {
  std::string seen;
  for (int i = 0; i < 40 && seen.find(marker) == std::string::npos; ++i) {
    SendAll(fd, key);
    seen += ReadUntil(fd, marker, 500);
  }
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// Messages of a whole packet, or -1 (with the test failed) when a part is
// missing or cut short: every QWK message's blocks end where the next one
// starts and the last one at the end of MESSAGES.DAT; every Blue Wave .FTI
// record's text lies inside .DAT and .MIX counts them all.
int CountWholePacket(const std::map<std::string, std::string>& members, bool qwk) {
  auto part = [&](const std::string& name) -> const std::string* {
    auto it = members.find(name);
    EXPECT_NE(it, members.end()) << "no " << name << " in the packet";
    return it == members.end() ? nullptr : &it->second;
  };
  if (qwk) {
    const std::string* dat = part("MESSAGES.DAT");
    if (part("CONTROL.DAT") == nullptr || dat == nullptr) return -1;
    if (dat->size() % kQwkBlockSize != 0 || dat->compare(0, 21, "Produced by Owlgate (") != 0) {
      ADD_FAILURE() << "MESSAGES.DAT is not whole blocks after the banner";
      return -1;
    }
    int count = 0;
    for (size_t at = kQwkBlockSize; at < dat->size(); ++count) {
      const int blocks =
          std::atoi(dat->substr(at + kQwkBlockCountOffset, kQwkBlockCountSize).c_str());
      if (blocks < 1 || static_cast<uint8_t>((*dat)[at + kQwkActiveOffset]) != 0xE1 ||
          at + static_cast<size_t>(blocks) * kQwkBlockSize > dat->size()) {
        ADD_FAILURE() << "message " << count + 1 << " of MESSAGES.DAT is cut short";
        return -1;
      }
      at += static_cast<size_t>(blocks) * kQwkBlockSize;
    }
    return count;
  }
  const std::string* fti = part("OWLDEMO.FTI");
  const std::string* dat = part("OWLDEMO.DAT");
  const std::string* mix = part("OWLDEMO.MIX");
  if (part("OWLDEMO.INF") == nullptr || fti == nullptr || dat == nullptr || mix == nullptr)
    return -1;
  if (fti->size() % kFtiRecordSize != 0 || mix->size() % kMixRecordSize != 0) {
    ADD_FAILURE() << ".FTI or .MIX is not whole records";
    return -1;
  }
  const int count = static_cast<int>(fti->size() / kFtiRecordSize);
  for (int i = 0; i < count; ++i) {
    const uint32_t position = Le32(*fti, i * kFtiRecordSize + 170);
    const uint32_t length = Le32(*fti, i * kFtiRecordSize + 174);
    if (length == 0 || position + length > dat->size()) {
      ADD_FAILURE() << "message " << i + 1 << "'s text is not in OWLDEMO.DAT";
      return -1;
    }
  }
  int listed = 0;
  for (size_t at = 0; at < mix->size(); at += kMixRecordSize)
    listed += static_cast<uint8_t>((*mix)[at + 6]) | static_cast<uint8_t>((*mix)[at + 7]) << 8;
  EXPECT_EQ(listed, count) << ".MIX counts another number of messages than .FTI holds";
  return count;
}

class MultihostE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = GlusterVolume::WhyUnavailable();
    if (!why.empty()) GTEST_SKIP() << "GlusterFS test volume: " << why;
    volume_ = std::make_unique<GlusterVolume>();
    ASSERT_TRUE(volume_->ok()) << volume_->error();
    ASSERT_TRUE(MakeSampleBbs(Bbs(1), {"--nodes", "4", "--node-dirs"}));
    for (int node = 1; node <= 4; ++node)
      ASSERT_TRUE(PatchSampleSystemConfig(NodeDir(1, node), [](SystemConfig& cfg) {
        cfg.RemoteFlagA = 1;
        cfg.RemoteFlagB = 1;
      }));
    // The log is made by the door, on whichever host calls first.
    ASSERT_TRUE(PatchSampleDoorConfig(Bbs(1), [](DoorConfig& c) { c.LogEnabled = true; }));
    // The QWK callers have records; the door appends the Blue Wave callers'
    // (node 1 on host A, node 3 on host B, at the same moment).
    std::string usr;
    for (int node : {2, 4}) {
      UserSettings s;
      s.CallerName = kCallers[node - 1];
      s.RecordNumber = node / 2 - 1;
      s.PacketType = kPacketQwk;
      s.PacketSequence = 1;
      s.Archiver = 1;
      std::vector<uint8_t> record(kUserSettingsSize);
      EncodeUserSettings(s, record);
      usr.append(record.begin(), record.end());
    }
    ASSERT_TRUE(WriteFileBytes(Bbs(1) + "/OWLGATE.USR", usr));
  }

  // The BBS's directory as `host` sees it.
  std::string Bbs(int host) const { return volume_->Mount(host) + "/bbs"; }
  std::string NodeDir(int host, int node) const {
    return Bbs(host) + "/NODE" + std::to_string(node);
  }

  DoorRunResult RunNode(int node, const std::function<void(int)>& caller,
                        const std::string& line_keys) const {
    DoorRunOptions o;
    o.BbsDir = Bbs(HostOf(node));
    o.Wrapper = volume_->OnHost(HostOf(node));
    o.Env = {kNow, "SLBBS=" + NodeDir(HostOf(node), node)};
    o.Remote = true;
    o.LineKeys = line_keys;
    o.Caller = caller;
    o.TimeLimitSeconds = 120;
    return RunDoor(o);
  }

  // ENTER at the Select screen, rz into `into`, no lastread update (every
  // round finds the mail of the last one and more), then Q.
  DoorRunResult Download(int node, const std::string& into, ChildOutcome& rz) const {
    return RunNode(
        node,
        [&](int fd) {
          ReadUntil(fd, "Your choice: ", 60000);
          SendAll(fd, "\r");
          ReadUntil(fd, "abort Download Session...", 60000);
          rz = ReceiveWithRz(fd, into);
          KeyUntil(fd, "N", "Command:");
          SendAll(fd, "Q");
        },
        "D\r");
  }

  DoorRunResult Upload(int node, const std::string& packet, ChildOutcome& sz) const {
    return RunNode(
        node,
        [&](int fd) {
          ReadUntil(fd, "abort...", 60000);
          sz = SendWithSz(fd, packet);
          ReadUntil(fd, "Press any key", 60000);
          SendAll(fd, " ");
          ReadUntil(fd, "Command:", 60000);
          SendAll(fd, "Q");
        },
        "U");
  }

  static std::string ReplySubject(int round, int node, const char* subboard) {
    return "R" + std::to_string(round) + "N" + std::to_string(node) + " " + subboard;
  }

  // Node `node`'s reply packet of `round` in `dir`: one reply into each of
  // kSubboards, in the caller's packet format.
  static std::string MakeReplyPacket(int round, int node, const TempDir& dir) {
    const std::string caller = kCallers[node - 1];
    if (QwkNode(node)) {
      std::string msg;
      for (uint16_t conference : {1, 2}) {
        const std::string m =
            QwkReplyMessages("OWLDEMO", conference, Upper(caller),
                             ReplySubject(round, node, kSubboards[conference - 1]),
                             caller + " in round " + std::to_string(round));
        msg += msg.empty() ? m : m.substr(kQwkBlockSize);
      }
      EXPECT_TRUE(WriteFileBytes(dir.File("OWLDEMO.MSG"), msg));
      EXPECT_TRUE(ZipFiles(dir.File("OWLDEMO.REP"), {dir.File("OWLDEMO.MSG")}));
      return dir.File("OWLDEMO.REP");
    }
    std::string upi(55, 'h');
    std::vector<std::string> files = {dir.File("OWLDEMO.UPI")};
    for (int i = 0; i < 2; ++i) {
      UpiRecord r;
      r.From = caller;
      r.To = "All";
      r.Subject = ReplySubject(round, node, kSubboards[i]);
      r.UnixDate = 1766311200u;
      r.FileName = "REPLY" + std::to_string(i + 1) + ".TXT";
      r.AreaTag = kSubboards[i];
      upi += RecordBytes(r);
      EXPECT_TRUE(WriteFileBytes(dir.File(r.FileName),
                                 caller + " in round " + std::to_string(round) + "\r\n"));
      files.push_back(dir.File(r.FileName));
    }
    EXPECT_TRUE(WriteFileBytes(dir.File("OWLDEMO.UPI"), upi));
    EXPECT_TRUE(ZipFiles(dir.File("OWLDEMO.NEW"), files));
    return dir.File("OWLDEMO.NEW");
  }

  // One `owlgate-bbs post` loop on `host`: kPostsPerLoop posts, taking
  // turns between kSubboards. Subjects "P<round>H<host>-<i>".
  void PostLoop(int round, int host, std::vector<ChildOutcome>& out) const {
    for (int i = 0; i < kPostsPerLoop; ++i) {
      ChildOptions o;
      o.Argv = {OWLGATE_BBS_BIN, "post",
                Bbs(host),       kSubboards[i % 2],
                "--from",        "Poster " + std::to_string(host),
                "--subject",     PostSubject(round, host, i)};
      o.StdinBytes = "Posted on host " + std::to_string(host) + "\n";
      o.EnvAdd = {kNow, "SLBBS=" + NodeDir(host, host == 1 ? 1 : 3)};
      o.TimeLimitSeconds = 60;
      out.push_back(volume_->Run(host, o));
    }
  }
  static std::string PostSubject(int round, int host, int i) {
    return "P" + std::to_string(round) + "H" + std::to_string(host) + "-" + std::to_string(i);
  }

  // Subject -> how often, and subject -> author, of a subboard as `host`
  // dumps it.
  std::map<std::string, int> Subjects(int host, const std::string& subboard,
                                      std::map<std::string, std::string>* authors = nullptr) {
    ScopedEnv slbbs("SLBBS", NodeDir(host, 1));
    std::map<std::string, int> count;
    for (const DumpedMessage& m : ParseSubboardDump(DumpSampleSubboard(Bbs(host), subboard))) {
      ++count[m.Fields.at("subject")];
      if (authors != nullptr) (*authors)[m.Fields.at("subject")] = m.Fields.at("from");
    }
    return count;
  }

  void ExpectCheckCleanOn(int host) {
    ChildOptions c;
    c.Argv = {OWLGATE_BBS_BIN, "check", Bbs(host)};
    c.EnvAdd = {"SLBBS=" + NodeDir(host, 1)};
    c.TimeLimitSeconds = 120;
    const ChildOutcome o = volume_->Run(host, c);
    EXPECT_TRUE(o.Exited && o.ExitCode == 0) << "check on host " << host << ":\n" << o.Out << o.Err;
  }

  std::unique_ptr<GlusterVolume> volume_;
};

TEST_F(MultihostE2eTest, FourNodesOnTwoHostsCallAndPostAtOnceForThreeRounds) {
  std::map<std::string, size_t> before;
  for (const char* s : kSubboards) {
    for (const auto& [subject, n] : Subjects(2, s)) before[s] += static_cast<size_t>(n);
  }
  std::map<int, int> last_count;  // node -> messages in its previous packet
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<TempDir>> into, replies;
    for (int node = 1; node <= 4; ++node) {
      into.push_back(std::make_unique<TempDir>());
      replies.push_back(std::make_unique<TempDir>());
    }
    std::vector<std::string> packets;
    for (int node = 1; node <= 4; ++node)
      packets.push_back(MakeReplyPacket(round, node, *replies[node - 1]));
    std::vector<ChildOutcome> rz(4), sz(4);
    std::vector<DoorRunResult> downloads(4), uploads(4);
    std::vector<std::vector<ChildOutcome>> posts(2);
    std::vector<std::thread> running;
    for (int node = 1; node <= 4; ++node)
      running.emplace_back([&, node] {
        downloads[node - 1] = Download(node, into[node - 1]->path(), rz[node - 1]);
        uploads[node - 1] = Upload(node, packets[node - 1], sz[node - 1]);
      });
    for (int host = 1; host <= 2; ++host)
      running.emplace_back([&, host] { PostLoop(round, host, posts[host - 1]); });
    for (std::thread& t : running) t.join();

    for (int node = 1; node <= 4; ++node) {
      SCOPED_TRACE("node " + std::to_string(node));
      for (const DoorRunResult* r : {&downloads[node - 1], &uploads[node - 1]}) {
        EXPECT_TRUE(r->ExitedWith(0)) << r->err();
        EXPECT_EQ(r->err().find("Error"), std::string::npos) << r->err();
      }
      EXPECT_TRUE(rz[node - 1].Exited && rz[node - 1].ExitCode == 0) << rz[node - 1].Err;
      EXPECT_TRUE(sz[node - 1].Exited && sz[node - 1].ExitCode == 0) << sz[node - 1].Err;
      const std::string packet = OnlyFileIn(into[node - 1]->path());
      if (packet.empty()) continue;
      const int count = CountWholePacket(UnzipMembers(packet), QwkNode(node));
      // No lastread moves: each packet holds all of the last one's mail,
      // and more from the second round on (the replies and posts since).
      EXPECT_GT(count, round == 1 ? 0 : last_count[node]);
      last_count[node] = count;
    }
    for (const auto& loop : posts)
      for (const ChildOutcome& p : loop) EXPECT_TRUE(p.Exited && p.ExitCode == 0) << p.Out << p.Err;

    // Each host sees every reply and post exactly once, under its author,
    // and nothing else new.
    for (int host = 1; host <= 2; ++host) {
      SCOPED_TRACE("read on host " + std::to_string(host));
      for (int s = 0; s < 2; ++s) {
        std::map<std::string, std::string> authors;
        const std::map<std::string, int> subjects = Subjects(host, kSubboards[s], &authors);
        size_t total = 0;
        for (const auto& [subject, n] : subjects) total += static_cast<size_t>(n);
        for (int r = 1; r <= round; ++r) {
          for (int node = 1; node <= 4; ++node) {
            const std::string subject = ReplySubject(r, node, kSubboards[s]);
            EXPECT_EQ(subjects.count(subject) ? subjects.at(subject) : 0, 1) << subject;
            EXPECT_EQ(Upper(authors[subject]), Upper(kCallers[node - 1])) << subject;
          }
          for (int h = 1; h <= 2; ++h)
            for (int i = s; i < kPostsPerLoop; i += 2) {
              const std::string subject = PostSubject(r, h, i);
              EXPECT_EQ(subjects.count(subject) ? subjects.at(subject) : 0, 1) << subject;
            }
        }
        EXPECT_EQ(total, before[kSubboards[s]] + static_cast<size_t>(round) * (4 + kPostsPerLoop))
            << kSubboards[s];
      }
    }
    // Every invariant of the bases and trees, checked on one host after
    // each round (they take turns) and on both after the last.
    for (int host = 1; host <= 2; ++host)
      if (round == kRounds || host == 2 - round % 2) ExpectCheckCleanOn(host);
  }

  // The door's own shared files, made and written from both hosts, read
  // back whole on each: one OWLGATE.USR record per caller, and one
  // "logged on" line per call in OWLGATE.LOG, every line whole.
  for (int host = 1; host <= 2; ++host) {
    SCOPED_TRACE("door files read on host " + std::to_string(host));
    const std::string usr = ReadFileBytes(Bbs(host) + "/OWLGATE.USR");
    ASSERT_EQ(usr.size(), 4 * kUserSettingsSize);
    std::multiset<std::string> names;
    for (size_t at = 0; at < usr.size(); at += kUserSettingsSize)
      names.insert(DecodeUserSettings(
                       Bytes(reinterpret_cast<const uint8_t*>(usr.data()) + at, kUserSettingsSize))
                       .CallerName);
    EXPECT_EQ(names, std::multiset<std::string>(std::begin(kCallers), std::end(kCallers)));

    const std::string log = ReadFileBytes(Bbs(host) + "/OWLGATE.LOG");
    EXPECT_EQ(log.find('\0'), std::string::npos);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    std::istringstream lines(log);
    std::map<std::string, int> logged_on;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
      for (const char* caller : kCallers)
        if (line.find(std::string(caller) + " logged on") != std::string::npos) ++logged_on[caller];
    }
    for (const char* caller : kCallers) EXPECT_EQ(logged_on[caller], 2 * kRounds) << caller;
  }
}

}  // namespace
}  // namespace owlgate::testing
