// Real callers over real OpenSSH: sshd on 127.0.0.1 runs owlgate-node as
// each key's forced command on a sample BBS laid out as a pool of two
// nodes, and the test's ssh clients download with rz and upload with sz
// through it, with and without a pty, two at a time, and killed
// mid-session.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "door/user_settings.h"
#include "e2e_ssh/ssh_fixture.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/node_probe.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr char kBusyLine[] = "All offline-mail nodes are busy; please call again in a few minutes.";
constexpr char kMenuPrompt[] = "Command:";

class SshLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = SshServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(MakeSampleBbs(Bbs.path(), {"--nodes", "2", "--node-dirs"}));
    // Every caller of these tests takes QWK packets.
    std::string usr;
    int n = 0;
    for (const char* name : {"Alex Moreno", "Lee Park", "Sam Ito"}) {
      UserSettings s;
      s.CallerName = name;
      s.PacketType = kPacketQwk;
      s.RecordNumber = n++;
      std::vector<uint8_t> record(kUserSettingsSize);
      EncodeUserSettings(s, record);
      usr.append(record.begin(), record.end());
    }
    ASSERT_TRUE(WriteFileBytes(Bbs.File("OWLGATE.USR"), usr));
  }

  // The authorized_keys line a sysop writes for a caller: the launcher as
  // the key's forced command, naming the caller's BBS name.
  std::string KeyLine(const std::string& key, const std::string& bbs_name) {
    const std::string pub = server_.MakeKey(key);
    return std::string("command=\"") + OWLGATE_NODE_BIN + " --bbs " + Bbs.path() +
           " --nodes 1-2 --user '" + bbs_name + "' --errors " + Bbs.File("OWLGATE.ERR") +
           "\",restrict,pty " + pub;
  }

  void StartServer(const std::vector<std::string>& lines) {
    std::string why;
    ASSERT_TRUE(server_.Start(lines, why)) << why;
  }

  // A caller at the door's main menu.
  void Call(BackgroundProcess& caller, const std::string& key, bool pty) {
    std::vector<std::string> env = {"LANG=C.UTF-8"};
    if (pty) env.push_back("TERM=xterm");
    ASSERT_TRUE(StartSshCaller(caller, server_, key, pty, env));
    const std::string seen = ReadUntil(caller.line(), kMenuPrompt, 20000);
    ASSERT_NE(seen.find(kMenuPrompt), std::string::npos)
        << seen << ReadFileBytes(server_.dir() + "/ssh-" + key + ".err") << server_.Log()
        << ReadFileBytes(Bbs.File("OWLGATE.ERR"));
  }

  // From the main menu: a QWK packet with the caller's rz, the lastread
  // pointers moved, and Q. The received packet's path. (The caller stays on
  // the line until rz is done: with "logoff after transfer" the connection
  // may drop under rz's last acknowledgement.)
  std::string DownloadAndQuit(BackgroundProcess& caller, const TempDir& into) {
    SendAll(caller.line(), "D\r");
    std::string seen = ReadUntil(caller.line(), "Your choice: ", 20000);
    SendAll(caller.line(), "\r");
    seen += ReadUntil(caller.line(), "abort Download Session...", 20000);
    const ChildOutcome rz = ReceiveWithRz(caller.line(), into.path());
    EXPECT_TRUE(rz.Exited && rz.ExitCode == 0) << rz.Err << "\n"
                                               << seen << "\n"
                                               << ReadFileBytes(Bbs.File("OWLGATE.ERR")) << Log();
    // rz may have taken the start of the question off the line while it
    // waited for the sender's last bytes; the door waits for the key anyway.
    ReadUntil(caller.line(), "Update lastread pointers? [", 3000);
    SendAll(caller.line(), "Y");
    ReadUntil(caller.line(), kMenuPrompt, 20000);
    SendAll(caller.line(), "Q");
    EXPECT_TRUE(caller.Wait(20));
    EXPECT_EQ(caller.exit_code(), 0);
    return OnlyFileIn(into.path());
  }

  // The node's claim is given back, and its fields idle, within a second
  // of its caller's ssh client being killed.
  void ExpectFreedWithinASecond(int node) {
    const auto killed_at = std::chrono::steady_clock::now();
    while (NodeClaimed(NodeDir(node)) &&
           std::chrono::steady_clock::now() - killed_at < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto freed_after = std::chrono::steady_clock::now() - killed_at;
    EXPECT_LT(freed_after, std::chrono::seconds(1))
        << "node " << node << ": " << std::chrono::duration<double>(freed_after).count() << " s";
    EXPECT_EQ(FieldsOf(NodeConfig(node)).CallerRecord, 0);
  }

  std::string NodeConfig(int n) const {
    return ReadFileBytes(Bbs.File("NODE" + std::to_string(n) + "/CONFIG.SL2"));
  }
  std::string NodeDir(int n) const { return Bbs.File("NODE" + std::to_string(n)); }
  std::string Log() const { return ReadFileBytes(Bbs.File("OWLGATE.LOG")); }

  TempDir Bbs;
  SshServer server_;
};

class SshCallerTest : public SshLauncherTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SshCallerTest, DownloadsWithRzAndUploadsWithSzUnderTheConfiguredName) {
  const bool pty = GetParam();
  StartServer({KeyLine("alex", "alex moreno")});
  const std::string node1_before = NodeConfig(1), node2_before = NodeConfig(2);

  // The reply packet: one reply from the caller, one claiming to be
  // another user's, which the door must not post.
  TempDir caller_side;
  std::string msg = std::string("OWLDEMO") + std::string(121, ' ');
  msg += QwkReplyBlocks(1, "ALEX MORENO", "ALL", "Over ssh", "Sent with sz\xE3");
  msg += QwkReplyBlocks(1, "ROBIN HALE", "ALL", "Forged", "not the caller\xE3");
  ASSERT_TRUE(WriteFileBytes(caller_side.File("OWLDEMO.MSG"), msg));
  ASSERT_TRUE(ZipFiles(caller_side.File("OWLDEMO.REP"), {caller_side.File("OWLDEMO.MSG")}));

  BackgroundProcess caller;
  Call(caller, "alex", pty);
  const NodeFields during = FieldsOf(NodeConfig(1));
  EXPECT_EQ(during.CallerRecord, 3);  // Alex Moreno, whatever the key's letter case
  EXPECT_EQ(during.RemoteA, 1);
  EXPECT_EQ(during.RemoteB, 1);
  EXPECT_EQ(during.Ansi, pty ? 1 : 0);  // TERM=xterm comes only with a pty
  EXPECT_TRUE(NodeClaimed(NodeDir(1)));

  SendAll(caller.line(), "U");
  ReadUntil(caller.line(), "abort...", 20000);
  const ChildOutcome sz = SendWithSz(caller.line(), caller_side.File("OWLDEMO.REP"));
  EXPECT_TRUE(sz.Exited && sz.ExitCode == 0) << sz.Err;
  const std::string summary = ReadUntil(caller.line(), "Press any key...", 20000);
  EXPECT_NE(summary.find("1 skipped: not from you"), std::string::npos) << summary;
  SendAll(caller.line(), " ");
  ReadUntil(caller.line(), kMenuPrompt, 20000);

  TempDir received;
  const std::string packet = DownloadAndQuit(caller, received);
  ASSERT_FALSE(packet.empty());
  const auto members = UnzipMembers(packet);
  ASSERT_TRUE(members.count("CONTROL.DAT"));
  EXPECT_NE(members.at("CONTROL.DAT").find("\r\nALEX MORENO\r\n"), std::string::npos);
  ASSERT_TRUE(members.count("MESSAGES.DAT"));

  // The tools find the BBS through a node's CONFIG.SL2, as the door does.
  const ScopedEnv slbbs("SLBBS", NodeDir(1));
  const auto general = ParseSubboardDump(DumpSampleSubboard(Bbs.path(), "GENERAL"));
  ASSERT_FALSE(general.empty());
  EXPECT_EQ(general.back().Fields.at("from"), "Alex Moreno");
  EXPECT_EQ(general.back().Fields.at("subject"), "Over ssh");
  for (const auto& m : general) EXPECT_NE(m.Fields.at("subject"), "Forged");
  ExpectSampleCheckClean(Bbs.path());

  // After the call only the caller's fields of node 1 differ, and they are
  // idle again; node 2 was never touched.
  const std::string node1_after = NodeConfig(1);
  const std::set<size_t> allowed = CallerFieldOffsets();
  for (size_t off : DifferingOffsets(node1_before, node1_after))
    EXPECT_TRUE(allowed.count(off)) << off;
  EXPECT_EQ(FieldsOf(node1_after).CallerRecord, 0);
  EXPECT_EQ(FieldsOf(node1_after).RemoteA, 0);
  EXPECT_EQ(NodeConfig(2), node2_before);
  EXPECT_FALSE(NodeClaimed(NodeDir(1)));
  const std::string log = Log();
  EXPECT_NE(log.find("Node 1: owlgate-node: Alex Moreno from 127.0.0.1 port "), std::string::npos)
      << log;
  EXPECT_NE(log.find("(ssh), "), std::string::npos) << log;
  EXPECT_NE(
      log.find("Node 1: owlgate-node: call of Alex Moreno ended: the door exited with code 0"),
      std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(PtyAndNoPty, SshCallerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithPty" : "WithoutPty");
                         });

TEST_F(SshLauncherTest, TwoCallersGetTwoNodesAThirdIsBusyAndAKilledCallerFreesItsNode) {
  StartServer(
      {KeyLine("alex", "Alex Moreno"), KeyLine("lee", "Lee Park"), KeyLine("sam", "Sam Ito")});
  {
    BackgroundProcess alex, lee, sam;
    Call(alex, "alex", true);
    Call(lee, "lee", false);
    EXPECT_EQ(FieldsOf(NodeConfig(1)).CallerRecord, 3);
    EXPECT_EQ(FieldsOf(NodeConfig(2)).CallerRecord, 4);

    ASSERT_TRUE(StartSshCaller(sam, server_, "sam", true, {"TERM=xterm"}));
    EXPECT_NE(ReadUntil(sam.line(), kBusyLine, 20000).find(kBusyLine), std::string::npos);
    ASSERT_TRUE(sam.Wait(20));
    EXPECT_NE(sam.exit_code(), 0);
    EXPECT_EQ(sam.exit_code(), 69);  // ssh gives back the forced command's code

    // Both download at the same time, each on his own node.
    TempDir alex_in, lee_in;
    std::string alex_packet, lee_packet;
    std::thread t([&] { lee_packet = DownloadAndQuit(lee, lee_in); });
    alex_packet = DownloadAndQuit(alex, alex_in);
    t.join();
    ASSERT_FALSE(alex_packet.empty());
    ASSERT_FALSE(lee_packet.empty());
    const std::string alex_control = UnzipMembers(alex_packet).at("CONTROL.DAT");
    const std::string lee_control = UnzipMembers(lee_packet).at("CONTROL.DAT");
    EXPECT_NE(alex_control.find("\r\nALEX MORENO\r\n"), std::string::npos);
    EXPECT_EQ(alex_control.find("LEE PARK"), std::string::npos);
    EXPECT_NE(lee_control.find("\r\nLEE PARK\r\n"), std::string::npos);
    EXPECT_EQ(lee_control.find("ALEX MORENO"), std::string::npos);
  }

  // A caller killed mid-session: the door ends as on a lost carrier and
  // the node is free within a second, for the next caller.
  BackgroundProcess alex, lee, sam;
  Call(alex, "alex", true);
  Call(lee, "lee", false);
  ASSERT_TRUE(NodeClaimed(NodeDir(1)));
  alex.Kill(SIGKILL);
  ExpectFreedWithinASecond(1);
  const std::string log = Log();
  const size_t last_logon = log.rfind("Node 1: owlgate-node: Alex Moreno from");
  ASSERT_NE(last_logon, std::string::npos);
  EXPECT_NE(log.find("Node 1: Carrier lost.", last_logon), std::string::npos) << log;
  EXPECT_NE(log.find("Node 1: owlgate-node: call of Alex Moreno ended: the door exited with code 0",
                     last_logon),
            std::string::npos)
      << log;

  Call(sam, "sam", true);
  EXPECT_EQ(FieldsOf(NodeConfig(1)).CallerRecord, 2);  // Sam Ito took the freed node
  EXPECT_EQ(FieldsOf(NodeConfig(2)).CallerRecord, 4);
  // Without a pty the door sees the end of its pipes instead of a hang-up.
  lee.Kill(SIGKILL);
  ExpectFreedWithinASecond(2);
  EXPECT_NE(Log().find("Node 2: Carrier lost."), std::string::npos) << Log();
  SendAll(sam.line(), "Q");
  ASSERT_TRUE(sam.Wait(20));
  EXPECT_EQ(sam.exit_code(), 0);
  EXPECT_FALSE(NodeClaimed(NodeDir(1)));
  EXPECT_FALSE(NodeClaimed(NodeDir(2)));
}

TEST_F(SshLauncherTest, AnUnknownUserIsRefusedAndNoConfigurationChanges) {
  StartServer({KeyLine("stranger", "Nobody Here")});
  const std::string one = NodeConfig(1), two = NodeConfig(2);
  for (const bool pty : {true, false}) {
    SCOPED_TRACE(pty ? "with a pty" : "without a pty");
    BackgroundProcess caller;
    ASSERT_TRUE(StartSshCaller(caller, server_, "stranger", pty, {"TERM=xterm"}));
    const std::string seen = ReadUntil(caller.line(), "", 20000);
    EXPECT_NE(seen.find("Sorry, the offline mail door cannot run right now."), std::string::npos)
        << seen;
    ASSERT_TRUE(caller.Wait(20));
    EXPECT_EQ(caller.exit_code(), 67);
    EXPECT_EQ(NodeConfig(1), one);
    EXPECT_EQ(NodeConfig(2), two);
  }
  EXPECT_NE(ReadFileBytes(Bbs.File("OWLGATE.ERR")).find("no user \"Nobody Here\""),
            std::string::npos);
}

}  // namespace
}  // namespace owlgate::testing
