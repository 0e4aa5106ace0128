// owlgate-bbs check-share, two real runs meeting through the share: on a
// local disk (one host, always coherent), and on GlusterFS test volumes
// whose two client hosts have every cache off, or the default caches on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/door_runner.h"
#include "support/gluster_volume.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

struct PairOutcome {
  ChildOutcome Starter;
  ChildOutcome Partner;
};

// The verdict line of one run (its standard output).
std::string VerdictOf(const ChildOutcome& o) { return o.Out; }

// Runs check-share on `starter_dir` and with --partner on `partner_dir`
// at once, each through its `wrapper` (a host of a volume, or nothing);
// `partner_first` starts the partner a moment before the starter.
PairOutcome RunPair(const std::string& starter_dir, const std::vector<std::string>& starter_on,
                    const std::string& partner_dir, const std::vector<std::string>& partner_on,
                    bool partner_first = false) {
  auto options = [](const std::vector<std::string>& on, const std::string& dir, bool partner) {
    ChildOptions o;
    o.Argv = on;
    for (const char* w : {OWLGATE_BBS_BIN, "check-share"}) o.Argv.push_back(w);
    o.Argv.push_back(dir);
    if (partner) o.Argv.push_back("--partner");
    o.Argv.insert(o.Argv.end(), {"--wait", "60"});
    o.EnvRemove = {"SLBBS"};
    o.TimeLimitSeconds = 90;
    return o;
  };
  PairOutcome r;
  const ChildOptions first = options(partner_first ? partner_on : starter_on,
                                     partner_first ? partner_dir : starter_dir, partner_first);
  const ChildOptions second = options(partner_first ? starter_on : partner_on,
                                      partner_first ? starter_dir : partner_dir, !partner_first);
  ChildOutcome a, b;
  std::thread t([&] { a = RunChild(first); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  b = RunChild(second);
  t.join();
  r.Starter = partner_first ? b : a;
  r.Partner = partner_first ? a : b;
  return r;
}

void ExpectVerdict(const PairOutcome& r, int exit_code, const std::string& words) {
  for (const ChildOutcome* o : {&r.Starter, &r.Partner}) {
    EXPECT_TRUE(o->Exited && o->ExitCode == exit_code) << o->Out << o->Err;
    EXPECT_NE(o->Out.find(words), std::string::npos) << o->Out << o->Err;
    // One line, the verdict.
    EXPECT_EQ(std::count(o->Out.begin(), o->Out.end(), '\n'), 1) << o->Out;
  }
  EXPECT_EQ(VerdictOf(r.Starter), VerdictOf(r.Partner));
}

// Both runs in one directory of a local disk: one kernel's locks and page
// cache, which say nothing of other hosts. The check goes through all its
// steps and says so, naming a one-node BBS too.
TEST(CheckShareTest, BothRunsOnOneMountAreNotACheck) {
  const struct {
    const char* Name;
    std::vector<std::string> Init;
    bool PartnerFirst;
    bool OneNode;
  } cases[] = {
      {"four nodes", {"--nodes", "4"}, false, false},
      {"four nodes, partner first", {"--nodes", "4"}, true, false},
      {"one node", {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir bbs;
    ASSERT_TRUE(MakeSampleBbs(bbs.path(), c.Init));
    const PairOutcome r = RunPair(bbs.path(), {}, bbs.path(), {}, c.PartnerFirst);
    ExpectVerdict(r, 2, "check-share: NOT CHECKED: both runs were on one mount of one host");
    EXPECT_EQ(r.Starter.Out.find("one node") != std::string::npos, c.OneNode) << r.Starter.Out;
    // The meeting file is gone, and no temporary one is left.
    EXPECT_FALSE(PathExists(bbs.File("OWLGATE.CHK")));
    for (const auto& e : std::filesystem::directory_iterator(bbs.path()))
      EXPECT_NE(e.path().extension(), ".TMP") << e.path();
  }
}

TEST(CheckShareTest, AloneOrMisusedItSaysSoWithExitCode2) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path(), {"--nodes", "2"}));
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    const char* Err;
  } cases[] = {
      {"starter alone", {bbs.path(), "--wait", "1"}, "no partner joined within 1 s"},
      {"partner alone", {bbs.path(), "--partner", "--wait", "1"}, "no check-share was waiting"},
      {"no directory", {}, "usage: owlgate-bbs check-share"},
      {"not a BBS", {bbs.File("MSGS/NOPE")}, "cannot enter"},
      {"bad wait", {bbs.path(), "--wait", "soon"}, "usage: owlgate-bbs check-share"},
      {"unknown flag", {bbs.path(), "--starter"}, "usage: owlgate-bbs check-share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ChildOptions o;
    o.Argv = {OWLGATE_BBS_BIN, "check-share"};
    o.Argv.insert(o.Argv.end(), c.Args.begin(), c.Args.end());
    o.EnvRemove = {"SLBBS"};
    const ChildOutcome r = RunChild(o);
    EXPECT_TRUE(r.Exited && r.ExitCode == 2) << r.Out << r.Err;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_FALSE(PathExists(bbs.File("OWLGATE.CHK")));
  }
}

class CheckShareOnGlusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = GlusterVolume::WhyUnavailable();
    if (!why.empty()) GTEST_SKIP() << "GlusterFS test volume: " << why;
  }
};

// The settings docs/MULTIHOST.md gives: safe with more than one node; a
// one-node BBS is named as the fault.
TEST_F(CheckShareOnGlusterTest, CachesOffIsSafeWithSeveralNodes) {
  GlusterVolume volume;
  ASSERT_TRUE(volume.ok()) << volume.error();
  const struct {
    const char* Name;
    std::vector<std::string> Init;
    int PartnerHost;
    int ExitCode;
    const char* Words;
  } cases[] = {
      {"four nodes", {"--nodes", "4"}, 2, 0, "check-share: SAFE for the door"},
      {"one node", {}, 2, 1, "NOT SAFE for the door: CONFIG.SL2 gives the BBS one node"},
      {"both on host A", {"--nodes", "4"}, 1, 2, "NOT CHECKED: both runs were on one mount"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = std::string("bbs") + std::to_string(&c - cases);
    ASSERT_TRUE(MakeSampleBbs(volume.Mount(1) + "/" + name, c.Init));
    const PairOutcome r =
        RunPair(volume.Mount(1) + "/" + name, volume.OnHost(1),
                volume.Mount(c.PartnerHost) + "/" + name, volume.OnHost(c.PartnerHost));
    ExpectVerdict(r, c.ExitCode, c.Words);
    EXPECT_EQ(r.Starter.Out.find("not read on the other"), std::string::npos);
  }
}

// The GlusterFS and FUSE defaults: the check names the lost updates.
TEST_F(CheckShareOnGlusterTest, DefaultCachesFailNamingTheLostUpdates) {
  GlusterVolume volume(GlusterVolume::Options{.Clients = 2, .DefaultCache = true});
  ASSERT_TRUE(volume.ok()) << volume.error();
  ASSERT_TRUE(MakeSampleBbs(volume.Mount(1) + "/bbs", {"--nodes", "4"}));
  const PairOutcome r = RunPair(volume.Mount(1) + "/bbs", volume.OnHost(1),
                                volume.Mount(2) + "/bbs", volume.OnHost(2));
  ExpectVerdict(r, 1,
                "NOT SAFE for the door: data written under a lock on one host was not read on "
                "the other (");
  EXPECT_NE(r.Starter.Out.find("locked updates lost: a client cache is on"), std::string::npos);
}

}  // namespace
}  // namespace owlgate::testing
