// owlgate-bbs init --nodes N --node-dirs: a pool the node launcher uses as
// it is, checked with the real launcher and the real door.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "support/background_process.h"
#include "support/door_runner.h"
#include "support/node_probe.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

TEST(InitNodePoolTest, EachNodeHasItsOwnConfigurationAndClaimFileAndTheLauncherUsesThemAtOnce) {
  TempDir bbs;
  ChildOptions init;
  init.Argv = {OWLGATE_BBS_BIN, "init", bbs.path(), "--nodes", "3", "--node-dirs"};
  const ChildOutcome made = RunChild(init);
  ASSERT_TRUE(made.Exited && made.ExitCode == 0) << made.Err;
  EXPECT_NE(made.Out.find("owlgate-node --bbs " + bbs.path() + " --nodes 1-3 --user NAME"),
            std::string::npos)
      << made.Out;
  EXPECT_FALSE(PathExists(bbs.File("CONFIG.SL2")));
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string dir = bbs.File("NODE" + std::to_string(n));
    const std::string config = ReadFileBytes(dir + "/CONFIG.SL2");
    ASSERT_EQ(config.size(), 6858u);
    EXPECT_EQ(static_cast<uint8_t>(config[57]) | static_cast<uint8_t>(config[58]) << 8, n);
    EXPECT_EQ(FieldsOf(config).CallerRecord, n);  // the sample's users in turn
    EXPECT_TRUE(PathExists(dir + "/OWLNODE.LCK"));
    EXPECT_FALSE(NodeClaimed(dir));
  }

  // The launcher as init suggests it, with the real door: two callers at
  // once get nodes 1 and 2 and the door's main menu.
  BackgroundProcess first, second;
  for (BackgroundProcess* caller : {&first, &second}) {
    BackgroundOptions o;
    o.Argv = {OWLGATE_NODE_BIN, "--bbs", bbs.path(), "--nodes", "1-3", "--user", "Lee Park"};
    o.EnvRemove = {"SSH_CONNECTION", "SSH_CLIENT", "SLBBS", "OWLGATE_LINE", "OWLGATE_CONSOLE"};
    o.EnvAdd = {"TERM=dumb", "LANG=C"};
    ASSERT_TRUE(caller->Start(o));
    const std::string menu = ReadUntil(caller->line(), "---- Command:", 20000);
    ASSERT_NE(menu.find("---- Command:"), std::string::npos) << menu;
  }
  EXPECT_TRUE(NodeClaimed(bbs.File("NODE1")));
  EXPECT_TRUE(NodeClaimed(bbs.File("NODE2")));
  EXPECT_FALSE(NodeClaimed(bbs.File("NODE3")));
  for (BackgroundProcess* caller : {&first, &second}) {
    SendAll(caller->line(), "Q");
    ASSERT_TRUE(caller->Wait(20));
    EXPECT_EQ(caller->exit_code(), 0);
  }
  const std::string log = ReadFileBytes(bbs.File("OWLGATE.LOG"));
  EXPECT_NE(log.find("Node 1: owlgate-node: Lee Park from local, no ANSI, CP437"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Node 2: owlgate-node: Lee Park from local, no ANSI, CP437"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace owlgate::testing
