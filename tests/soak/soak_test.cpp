// The soak: real door processes on every node of one sample BBS, each
// running random calls for a given time (downloads in both formats, reply
// packets with duplicates and bad replies, settings changes), with
// hang-ups at random moments, a SIGKILL of a random node every few seconds
// and owlgate-bbs post alongside. At the end every invariant is checked and
// one line of counts is printed.
//
// OWLGATE_SOAK_SECONDS (default 60), OWLGATE_SOAK_NODES (default 4) and
// OWLGATE_SOAK_SEED (default 1) shape the run; scripts/soak.sh sets them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "soak/soak_fixture.h"

namespace owlgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Unset and empty variables give the fallback; text that does not start with a number gives 0, as
// atoi does.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// A reply packet one node sent, and what it must come to.
struct SentPacket {
  std::string Path;
  std::vector<std::string> Good;  // subjects that must end up posted once
  std::vector<std::string> Bad;   // subjects that must never be posted
  int Dups = 0, Unknown = 0, Forged = 0;
  bool Summarised = false;  // some upload of it reached the summary
};

// Counts and findings shared by the node threads, the killer and the poster, guarded by Mu while
// those run. The test reads them without the lock once the threads are joined.
struct Tally {
  std::mutex Mu;
  int Calls = 0, Downloads = 0, Qwk = 0, BlueWave = 0, Uploads = 0, Settings = 0;
  int Kills = 0, HangUps = 0, Posts = 0, Repaired = 0;
  std::map<std::string, int> Skipped;
  int Posted = 0;
  std::vector<std::string> Violations;
  // Takes Mu itself, and the mutex is not recursive: code that already holds Mu must push onto
  // Violations directly, as Call does after its run, or it deadlocks.
  void Violation(const std::string& what) {
    std::lock_guard<std::mutex> l(Mu);
    Violations.push_back(what);
  }
};

// One node's caller: Call makes a random choice, runs it and checks the outcome. One thread at a
// time uses it, the node's own and then the test's after the joins, so mu_ guards only active_,
// which the killer reads.
class Node {
 public:
  Node(const SoakBbs& bbs, int number, uint32_t seed, const std::string& side)
      : bbs_(bbs), n_(number), rng_(seed), side_(side) {}

  CallControl* Active() {
    std::lock_guard<std::mutex> l(mu_);
    return active_;
  }

  // One random call; `hang_ups` allowed.
  void Call(Tally& t, bool allow_faults) {
    CallPlan plan;
    std::shared_ptr<SentPacket> packet;
    const int pick = std::uniform_int_distribution<int>(0, 9)(rng_);
    const std::string dir = side_ + "/c" + std::to_string(++seq_);
    std::filesystem::create_directories(dir);
    // pick shares out the calls: 0 to 3 upload, 4 to 7 download, 8 and 9 settings. A pending
    // packet overrides it, so the node makes no other call until that packet has reached a
    // summary.
    if (!pending_.empty() || pick < 4) {
      plan.What = CallPlan::kUpload;
      if (!pending_.empty()) {
        packet = pending_.front();  // the same packet again, after a cut call
      } else if (!sent_.empty() && pick == 0) {
        // The node's last packet again: recent enough that every reply is
        // still within the door's duplicate window.
        packet = sent_.back();
      } else {
        packet = std::make_shared<SentPacket>();
        auto r = [&](int hi) { return std::uniform_int_distribution<int>(0, hi)(rng_); };
        // 1 to 5 good replies, and a one in four chance each of a duplicate, an unknown area and a
        // forged sender. There is always a good reply to duplicate.
        const int good = 1 + r(4);
        packet->Dups = r(3) == 0 ? 1 : 0;
        packet->Unknown = r(3) == 0 ? 1 : 0;
        packet->Forged = r(3) == 0 ? 1 : 0;
        // Node and call number make the tag unique in the run: call 7 of node 2 gives S2C7, and
        // its unknown-area reply is listed as S2C7-U0. These names must match the subjects
        // MakeReplyPacket writes, or the check on bad replies would pass without testing anything.
        const std::string tag = "S" + std::to_string(n_) + "C" + std::to_string(seq_);
        packet->Good = MakeReplyPacket(dir, NodeCaller(n_), tag, good, packet->Dups,
                                       packet->Unknown, packet->Forged);
        if (packet->Good.size() != static_cast<size_t>(good)) {
          t.Violation("could not build a reply packet on node " + std::to_string(n_));
          return;
        }
        for (int i = 0; i < packet->Unknown; ++i)
          packet->Bad.push_back(tag + "-U" + std::to_string(i));
        for (int i = 0; i < packet->Forged; ++i)
          packet->Bad.push_back(tag + "-F" + std::to_string(i));
        packet->Path = dir + "/OWLDEMO.REP";
        sent_.push_back(packet);
      }
      plan.ReplyPacket = packet->Path;
    } else if (pick < 8) {
      plan.What = CallPlan::kDownload;
      plan.Qwk = pick % 2 == 0;
      plan.UpdateLastread = pick == 4;
      plan.Into = dir;
    } else {
      plan.What = CallPlan::kSettings;
      plan.Qwk = pick == 8;
    }

    CallControl control;
    {
      std::lock_guard<std::mutex> l(mu_);
      active_ = allow_faults ? &control : nullptr;
    }
    std::atomic<bool> over{false};
    std::atomic<bool> hung{false};
    std::thread hanger;
    if (allow_faults && std::uniform_int_distribution<int>(0, 6)(rng_) == 0) {
      const int ms = std::uniform_int_distribution<int>(0, 400)(rng_);
      // ms is copied because it goes out of scope while the thread may still run; what is captured
      // by reference lasts until the join below.
      hanger = std::thread([&, ms] {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!over && Clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!over && control.HangUp()) hung = true;
      });
    }
    CallOutcome c = bbs_.RunCall(n_, plan, control);
    {
      std::lock_guard<std::mutex> l(mu_);
      active_ = nullptr;
    }
    // Set before the join so that a hanger still waiting leaves at its next 5 ms step. After the
    // join hung is final, and the checks below rely on that.
    over = true;
    if (hanger.joinable()) hanger.join();

    const std::string where = "node " + std::to_string(n_) + " call " + std::to_string(seq_);
    std::lock_guard<std::mutex> l(t.Mu);
    ++t.Calls;
    if (hung && !c.Killed) ++t.HangUps;
    if (c.Run.err().find("Runtime error") != std::string::npos)
      t.Violations.push_back(where + ": " + c.Run.err());
    if (!c.ReachedMenu && !c.Killed && !hung)
      t.Violations.push_back(where + ": no main menu: " + c.Seen.substr(0, 400));
    // The call before may have been killed in the middle of its work, so this tests that its
    // leftovers are gone when the first menu shows.
    if (c.ReachedMenu && !c.WorkAtMenu.empty())
      t.Violations.push_back(where + ": work area not empty at start: " + c.WorkAtMenu);
    if (!c.Killed && !hung && c.ReachedMenu && !c.Run.ExitedWith(0))
      t.Violations.push_back(where + ": exit " + std::to_string(c.Run.exit_code()) + " " +
                             c.Run.err());
    switch (plan.What) {
      case CallPlan::kSettings:
        ++t.Settings;
        break;
      case CallPlan::kDownload:
        if (!c.Packet.empty()) {
          ++t.Downloads;
          ++(plan.Qwk ? t.Qwk : t.BlueWave);
          const std::string problem = PacketProblem(c.Packet, NodeCaller(n_));
          if (!problem.empty()) t.Violations.push_back(where + ": packet " + problem);
        }
        break;
      case CallPlan::kUpload: {
        ++t.Uploads;
        // Taken off first and put back if no summary was seen, so pending_ holds at most one
        // packet.
        if (!pending_.empty() && pending_.front() == packet) pending_.erase(pending_.begin());
        if (!c.SummarySeen) {
          pending_.push_back(packet);
          break;
        }
        const auto& s = c.Summary;
        auto count = [&](const char* k) { return s.count(k) ? s.at(k) : 0; };
        const int posted = count("posted");
        const int dup = count("duplicate, posted before");
        t.Posted += posted;
        for (const auto& [reason, n] : s)
          if (reason != "posted") t.Skipped[reason] += n;
        const int good = static_cast<int>(packet->Good.size());
        // Each good reply and each repeat must end as posted or duplicate. With 3 good and 1
        // repeat the sum is 4: 3 + 1 on a first upload, or 1 + 3 when a cut call had already
        // posted 2. Until a packet has been summarised, at least its repeat must show as a
        // duplicate; after that the next check wants 0 posted.
        if (posted + dup != good + packet->Dups || count("unknown area") != packet->Unknown ||
            count("not from you") != packet->Forged || (!packet->Summarised && dup < packet->Dups))
          t.Violations.push_back(where + ": summary does not add up: " +
                                 c.Seen.substr(c.Seen.rfind("Upload summary")));
        if (packet->Summarised && posted != 0)
          t.Violations.push_back(where + ": a packet summarised before posted again");
        packet->Summarised = true;
        break;
      }
    }
  }

  bool HasPending() const { return !pending_.empty(); }
  const std::vector<std::shared_ptr<SentPacket>>& Sent() const { return sent_; }

 private:
  const SoakBbs& bbs_;
  int n_;
  std::mt19937 rng_;
  std::string side_;
  int seq_ = 0;
  std::mutex mu_;
  CallControl* active_ = nullptr;
  std::vector<std::shared_ptr<SentPacket>> pending_;
  // Shares its packets with pending_, so Summarised set through one list is seen through the
  // other.
  std::vector<std::shared_ptr<SentPacket>> sent_;
};

// The first threads run the nodes, then come the killer and the poster. The order afterwards
// matters: join, resend pending packets, check the base, then count subjects and stray files.
TEST(Soak, RandomCallsKillsAndHangUpsOnEveryNode) {
  const int seconds = EnvInt("OWLGATE_SOAK_SECONDS", 60);
  const int nodes = EnvInt("OWLGATE_SOAK_NODES", 4);
  const uint32_t seed = static_cast<uint32_t>(EnvInt("OWLGATE_SOAK_SEED", 1));
  SoakBbs bbs(nodes);
  ASSERT_TRUE(bbs.Ready());
  const std::vector<std::string> before = bbs.AllFiles();
  TempDir side;
  Tally t;
  std::vector<std::unique_ptr<Node>> all;
  // Each node gets its own random stream, fixed by the seed: seed 1 gives 7920 for node 1 and 7921
  // for node 2. Thread timing still varies between runs.
  for (int n = 1; n <= nodes; ++n)
    all.push_back(std::make_unique<Node>(bbs, n, seed * 7919u + static_cast<uint32_t>(n),
                                         side.File("node" + std::to_string(n))));
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // The deadline is looked at only between calls, so a call under way is finished and the run can
  // outlast the set time. p is copied because node changes with each turn of the loop.
  for (auto& node : all)
    threads.emplace_back([&, p = node.get()] {
      while (Clock::now() < deadline) p->Call(t, true);
    });
  // A kill -9 of a random node every 1 to 4 seconds.
  threads.emplace_back([&] {
    std::mt19937 rng(seed);
    while (!stop) {
      // The wait comes before the kill, so a run of 1 second can end with no kills and fail the
      // check on them below. It is cut into 20 ms steps to notice stop soon.
      const auto until = Clock::now() + std::chrono::milliseconds(
                                            std::uniform_int_distribution<int>(1000, 4000)(rng));
      while (!stop && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (stop) break;
      Node& victim = *all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
      // The call stays alive while its node's thread is in RunCall.
      if (CallControl* c = victim.Active(); c != nullptr && c->Kill()) {
        std::lock_guard<std::mutex> l(t.Mu);
        ++t.Kills;
      }
    }
  });
  // Posts from the BBS itself alongside.
  threads.emplace_back([&] {
    std::mt19937 rng(seed + 1);
    const char* subs[] = {"GENERAL", "TECH", "FIDONET"};
    // These subjects differ from every reply tag, so the posts cannot disturb the count of
    // replies.
    for (int i = 0; !stop; ++i) {
      if (bbs.Post(subs[i % 3], "Sam Ito", "BBS POST " + std::to_string(i), "posted alongside")) {
        std::lock_guard<std::mutex> l(t.Mu);
        ++t.Posts;
      } else {
        t.Violation("owlgate-bbs post failed");
      }
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 800)(rng)));
    }
  });
  // The node threads end by the deadline, but the killer and the poster run until stop is set;
  // joining those first would wait forever.
  for (size_t i = 0; i < all.size(); ++i) threads[i].join();
  stop = true;
  for (size_t i = all.size(); i < threads.size(); ++i) threads[i].join();

  // Every packet a cut call left unsummarised goes up once more, uncut.
  for (auto& node : all)
    for (int tries = 0; node->HasPending() && tries < 5; ++tries) node->Call(t, false);

  // The resends come first because a cut upload may have posted only part of its replies. A base
  // that is clean after a repair is counted, not reported as a violation.
  const std::string check = bbs.CheckOrRepair();
  if (check == "repaired") ++t.Repaired;
  if (!check.empty() && check != "repaired") t.Violations.push_back(check);
  const std::map<std::string, int> posted = bbs.PostedSubjects();
  int replies_sent = 0;
  for (auto& node : all) {
    if (node->HasPending()) t.Violations.push_back("a packet never reached its summary");
    for (const auto& p : node->Sent()) {
      // A packet counts once however often it was uploaded: 3 good, 1 unknown, 1 forged and 1
      // repeat make 6.
      replies_sent += static_cast<int>(p->Good.size() + p->Bad.size()) + p->Dups;
      for (const std::string& s : p->Good)
        if (const int n = posted.count(s) ? posted.at(s) : 0; n != 1)
          t.Violations.push_back(s + " posted " + std::to_string(n) + " times");
      for (const std::string& s : p->Bad)
        if (posted.count(s)) t.Violations.push_back(s + " (a bad reply) was posted");
    }
  }
  for (const std::string& f : bbs.StrayFiles(before))
    t.Violations.push_back("left outside the work areas: " + f);

  std::string skipped;
  for (const auto& [reason, n] : t.Skipped) skipped += ", " + reason + " " + std::to_string(n);
  std::printf(
      "soak: %d nodes, %d s, seed %u: sessions %d, packets %d (QWK %d, Blue Wave %d), "
      "uploads %d, settings %d, replies sent %d, replies posted %d, skipped%s, "
      "BBS posts %d, kills %d, hang-ups %d, repaired %d, violations %zu\n",
      nodes, seconds, seed, t.Calls, t.Downloads, t.Qwk, t.BlueWave, t.Uploads, t.Settings,
      replies_sent, t.Posted, skipped.empty() ? " none" : skipped.c_str(), t.Posts, t.Kills,
      t.HangUps, t.Repaired, t.Violations.size());
  for (const std::string& v : t.Violations) ADD_FAILURE() << v;
  // A soak that did not meet its faults proves nothing.
  EXPECT_GT(t.Kills, 0);
  EXPECT_GT(t.Downloads, 0);
  EXPECT_GT(t.Posted, 0);
}

}  // namespace
}  // namespace owlgate::testing
