// A SIGKILL at a random moment of each part of a call (building a packet,
// sending it, receiving a reply packet, importing it), on four real door
// processes at once on four nodes of one sample BBS. After every round:
// the BBS checks clean (or check --repair makes it so), no lastread pointer
// moved past what the caller received, the same reply packet uploaded
// again posts each reply exactly once, and the node's next call starts in
// an empty work area.
//
// OWLGATE_KILL_COUNT (default 50) is the number of kills that must land
// inside the phase; OWLGATE_KILL_SEED (default 26) seeds the moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "soak/soak_fixture.h"
#include "support/e2e_packets.h"

namespace owlgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

struct KillCase {
  const char* Name;
  Phase Target;
};

class KillMomentTest : public ::testing::TestWithParam<KillCase> {};

// Watches one call: the start of `target`, and a kill `delay` after it.
class PhaseKiller {
 public:
  PhaseKiller(CallControl& control, Phase target, std::chrono::microseconds delay, bool armed)
      : control_(control), target_(target), delay_(delay), armed_(armed) {
    control_.OnPhase = [this](Phase p) { Entered(p); };
    thread_ = std::thread([this] { Run(); });
  }
  ~PhaseKiller() {
    {
      std::lock_guard<std::mutex> l(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // Whether the kill was sent while the target phase was still going on.
  bool KilledInPhase() const { return killed_in_phase_; }
  // How long the target phase lasted (zero when it did not end).
  std::chrono::microseconds Length() const { return length_; }

 private:
  void Entered(Phase p) {
    std::lock_guard<std::mutex> l(mu_);
    if (p == target_ && !in_) {
      in_ = true;
      start_ = Clock::now();
    } else if (in_ && !left_ && p != target_) {
      left_ = true;
      length_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_);
    }
    cv_.notify_all();
  }
  void Run() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return done_ || in_; });
    if (done_ || !armed_) return;
    if (cv_.wait_until(l, start_ + delay_, [&] { return done_; })) return;
    const bool inside = !left_;
    if (control_.Kill()) killed_in_phase_ = inside;
  }

  CallControl& control_;
  Phase target_;
  std::chrono::microseconds delay_;
  bool armed_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool in_ = false, left_ = false, done_ = false;
  bool killed_in_phase_ = false;
  Clock::time_point start_;
  std::chrono::microseconds length_{0};
  std::thread thread_;
};

TEST_P(KillMomentTest, InvariantsHoldAfterEveryKill) {
  const KillCase kc = GetParam();
  const bool upload = kc.Target == Phase::kReceive || kc.Target == Phase::kImport;
  constexpr int kNodes = 4;
  constexpr int kReplies = 20;
  const int want = EnvInt("OWLGATE_KILL_COUNT", 50);
  std::mt19937 rng(static_cast<uint32_t>(EnvInt("OWLGATE_KILL_SEED", 26)) +
                   static_cast<uint32_t>(kc.Target) * 1000u);
  SoakBbs bbs(kNodes);
  ASSERT_TRUE(bbs.Ready());
  TempDir caller_side;

  // The phase's length, learned from the calls it was not cut short in; the
  // kill falls uniformly in [0, 1.2 x the median length seen], so a rare
  // slow call (a loaded host) does not push most kills past the phase.
  std::vector<int64_t> lengths;
  std::chrono::microseconds longest{0};
  int kills = 0, repaired = 0, rounds = 0;
  for (; kills < want && rounds < want * 4; ++rounds) {
    const bool calibrating = rounds == 0;
    if (!upload) {
      // New mail for every round, so every call has a packet to build.
      for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(bbs.Post(i ? "TECH" : "GENERAL", "Sam Ito", "Round " + std::to_string(rounds),
                             "Line " + std::to_string(i)));
    }
    std::vector<CallOutcome> calls(kNodes);
    std::vector<CallPlan> plans(kNodes);
    std::vector<std::vector<std::string>> subjects(kNodes);
    std::vector<std::map<std::string, int32_t>> before(kNodes);
    std::vector<std::unique_ptr<CallControl>> controls;
    std::vector<std::unique_ptr<PhaseKiller>> killers;
    for (int n = 1; n <= kNodes; ++n) {
      CallPlan& p = plans[n - 1];
      const std::string mine =
          caller_side.File("r" + std::to_string(rounds) + "n" + std::to_string(n));
      if (upload) {
        p.What = CallPlan::kUpload;
        p.ReplyPacket = mine + "/OWLDEMO.REP";
        subjects[n - 1] = MakeReplyPacket(mine, NodeCaller(n),
                                          "K" + std::to_string(rounds) + "N" + std::to_string(n),
                                          kReplies, 0, 0, 0);
        ASSERT_EQ(subjects[n - 1].size(), static_cast<size_t>(kReplies));
      } else {
        p.What = CallPlan::kDownload;
        p.Qwk = (rounds + n) % 2 == 0;
        p.UpdateLastread = true;
        p.Into = mine;
        std::filesystem::create_directories(mine);
        before[n - 1] = SampleLastReads(bbs.Dir(), NodeCaller(n));
      }
      controls.push_back(std::make_unique<CallControl>());
      int64_t median = 0;
      if (!lengths.empty()) {
        std::vector<int64_t> sorted = lengths;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        median = sorted[sorted.size() / 2];
      }
      const auto top = std::max<int64_t>(median * 6 / 5, 1000);
      const std::chrono::microseconds delay{std::uniform_int_distribution<int64_t>(0, top)(rng)};
      killers.push_back(
          std::make_unique<PhaseKiller>(*controls.back(), kc.Target, delay, !calibrating));
    }
    std::vector<std::thread> threads;
    for (int n = 1; n <= kNodes; ++n)
      threads.emplace_back(
          [&, n] { calls[n - 1] = bbs.RunCall(n, plans[n - 1], *controls[n - 1]); });
    for (std::thread& t : threads) t.join();

    for (int n = 1; n <= kNodes; ++n) {
      SCOPED_TRACE("round " + std::to_string(rounds) + ", node " + std::to_string(n));
      const CallOutcome& c = calls[n - 1];
      if (killers[n - 1]->KilledInPhase()) ++kills;
      longest = std::max(longest, killers[n - 1]->Length());
      if (killers[n - 1]->Length().count() > 0) lengths.push_back(killers[n - 1]->Length().count());
      EXPECT_EQ(c.Run.err().find("Runtime error"), std::string::npos) << c.Run.err();
      // The call before this one on the node may have been killed: this one
      // starts normally, in an empty work area.
      EXPECT_TRUE(c.ReachedMenu || c.Killed) << c.Seen;
      if (c.ReachedMenu) {
        EXPECT_EQ(c.WorkAtMenu, "");
      }
      if (calibrating) {
        EXPECT_FALSE(c.Killed);
      }
      if (!upload) {
        std::map<std::string, int32_t> received;
        if (!c.Packet.empty()) {
          EXPECT_EQ(PacketProblem(c.Packet, NodeCaller(n), &received), "");
        }
        for (const auto& [sub, after] : SampleLastReads(bbs.Dir(), NodeCaller(n))) {
          const int32_t limit = std::max(before[n - 1][sub], received[sub]);
          EXPECT_LE(after, limit) << sub << " moved past what the caller received";
        }
      }
    }
    const std::string check = bbs.CheckOrRepair();
    if (check == "repaired") ++repaired;
    ASSERT_TRUE(check.empty() || check == "repaired") << check;

    if (upload) {
      // The same packets again, uncut: what the killed import did not post
      // is posted now, and nothing twice.
      std::vector<CallOutcome> again(kNodes);
      std::vector<std::thread> redo;
      std::vector<CallControl> plain(kNodes);
      for (int n = 1; n <= kNodes; ++n)
        redo.emplace_back([&, n] { again[n - 1] = bbs.RunCall(n, plans[n - 1], plain[n - 1]); });
      for (std::thread& t : redo) t.join();
      const std::map<std::string, int> posted = bbs.PostedSubjects();
      for (int n = 1; n <= kNodes; ++n) {
        SCOPED_TRACE("again: round " + std::to_string(rounds) + ", node " + std::to_string(n));
        const CallOutcome& a = again[n - 1];
        ASSERT_TRUE(a.SummarySeen) << a.Seen;
        EXPECT_EQ(a.WorkAtMenu, "");
        const auto& s = a.Summary;
        const int dup = s.count("duplicate, posted before") ? s.at("duplicate, posted before") : 0;
        const int new_posts = s.count("posted") ? s.at("posted") : 0;
        EXPECT_EQ(new_posts + dup, kReplies) << a.Seen;
        if (calls[n - 1].SummarySeen) {
          EXPECT_EQ(new_posts, 0);
        }
        for (const std::string& subject : subjects[n - 1])
          EXPECT_EQ(posted.count(subject) ? posted.at(subject) : 0, 1) << subject;
      }
      ASSERT_EQ(bbs.CheckOrRepair(), "");
    }
    if (HasFatalFailure()) return;
  }
  // The node's next call after the last kills.
  for (int n = 1; n <= kNodes; ++n) {
    CallControl plain;
    CallPlan settings;
    settings.What = CallPlan::kSettings;
    const CallOutcome c = bbs.RunCall(n, settings, plain);
    EXPECT_TRUE(c.ReachedMenu) << c.Seen;
    EXPECT_EQ(c.WorkAtMenu, "");
    EXPECT_TRUE(c.Run.ExitedWith(0)) << c.Run.err();
  }
  EXPECT_GE(kills, want) << "only " << kills << " kills landed inside the phase in " << rounds
                         << " rounds";
  std::printf(
      "%s: %d kills inside the phase in %d rounds of %d nodes, %d repaired by check "
      "--repair, longest phase %lld us\n",
      kc.Name, kills, rounds, kNodes, repaired, static_cast<long long>(longest.count()));
}

INSTANTIATE_TEST_SUITE_P(Phases, KillMomentTest,
                         ::testing::Values(KillCase{"Download", Phase::kBuild},
                                           KillCase{"Transfer", Phase::kSend},
                                           KillCase{"Receive", Phase::kReceive},
                                           KillCase{"Import", Phase::kImport}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace owlgate::testing
