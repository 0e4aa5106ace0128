// Processes killed (SIGKILL) in the middle of the base's updates, on a
// multinode base: nothing saved before is lost, the locks die with the
// process, check names only the dead operation's leftovers, and check
// --repair mends them so the door goes on.
//
// Kill points: the Nth file write of the operation fails, and the exit hook
// that the failure runs raises SIGKILL before anything else: the process
// dies between two writes exactly as a kill would leave it (writes 1..N-1
// done, N and later not). N is drawn over the operation's whole run; a draw
// past its last write lets it finish. Timed kills (SIGKILL after a random
// delay, wherever the process is) complement them.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/members.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "platform/exit.h"
#include "platform/fault_injection.h"
#include "reliability/kill_fixture.h"
#include "sharedfile/shared_file.h"

namespace owlgate::testing {
namespace {

constexpr int kKillsPerOperation = 100;

// Dies between the write before the `nth` and the `nth` itself.
void DieAtWrite(uint64_t nth) {
  platform::AddExitHook([] { std::raise(SIGKILL); });
  platform::InjectFault({platform::FileOp::kWrite, nth, ENOSPC, false, false});
}

class CrashKillTest : public KillFixture {
 protected:
  // Runs `op` in a child process, first (nth = 0) counting its writes.
  template <typename Op>
  ChildOutcome RunKilled(uint64_t nth, Op op) {
    return RunInChild(
        [&]() -> int {
          OpenBoard();
          if (nth == 0) {
            platform::StartCountingFileOps();
            op();
            return static_cast<int>(
                std::min<uint64_t>(platform::FileOpCalls(platform::FileOp::kWrite), 250));
          }
          DieAtWrite(nth);
          op();
          return 0;
        },
        30);
  }

  template <typename Op>
  int CountWrites(Op op) {
    const ChildOutcome o = RunKilled(0, op);
    EXPECT_TRUE(o.Exited) << o.Err;
    return o.ExitCode;
  }

  // The checks after every kill. `clean_expected`: the operation is one
  // whole-record write, so no leftovers can exist.
  // `tolerated`: a finding text that may name a record the operation did
  // not write (counted in tolerated_).
  void AfterKill(const ChildOutcome& o, const BaseSnapshot& before, int32_t highest_before,
                 const std::string& what, bool clean_expected = false,
                 const std::vector<std::string>& tolerated = {}) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(o.Signal == SIGKILL || (o.Exited && o.ExitCode == 0))
        << "exit " << o.ExitCode << " signal " << o.Signal << "\n"
        << o.Err;
    std::string held;
    EXPECT_TRUE(LocksFree(held)) << held << " is still locked";
    const BaseSnapshot after = Snapshot();
    const CheckRun run = Check(true);
    ASSERT_EQ(run.Outcome.ExitCode, 0) << run.Outcome.Out << run.Outcome.Err;
    EXPECT_TRUE(run.Unrepaired.empty()) << run.Outcome.Out;
    std::vector<std::string> foreign = ForeignFindings(run.Findings, before, after, highest_before);
    const size_t n = foreign.size();
    std::erase_if(foreign, [&](const std::string& l) {
      for (const std::string& t : tolerated)
        if (l.find(t) != std::string::npos) return true;
      return false;
    });
    tolerated_ += n != foreign.size();
    EXPECT_TRUE(foreign.empty()) << "beyond the operation: " << foreign.front() << "\n"
                                 << run.Outcome.Out;
    if (clean_expected) {
      EXPECT_TRUE(run.Findings.empty()) << run.Outcome.Out;
    }
    // The repair acts exactly when check found something.
    EXPECT_EQ(run.Findings.empty(), run.Repaired.empty()) << run.Outcome.Out;
    // check --repair checked again after repairing; now and then the plain
    // check confirms it as a separate run.
    if (++kills_ % 10 == 0) {
      const CheckRun again = Check(false);
      EXPECT_EQ(again.Outcome.ExitCode, 0) << again.Outcome.Out;
    }
  }

  std::mt19937 rng_{20261222};
  int tolerated_ = 0;
  int kills_ = 0;
};

TEST_F(CrashKillTest, SaveMessage) {
  // The counting run saves a message too.
  const int writes = CountWrites([this] { Save(MakeMessage(11)); });
  ASSERT_GT(writes, 5);
  Ledger ledger = ReadAll();
  ASSERT_GT(ledger.size(), 1u);
  int killed = 0;
  int kept = 0;
  for (int i = 0; i < kKillsPerOperation; ++i) {
    const uint32_t seed = static_cast<uint32_t>(1000 + i);
    const uint64_t nth = std::uniform_int_distribution<uint64_t>(1, writes + 6)(rng_);
    const int32_t highest = Highest();
    const BaseSnapshot before = Snapshot();
    const ChildOutcome o = RunKilled(nth, [this, seed] { Save(MakeMessage(seed)); });
    ASSERT_NO_FATAL_FAILURE(AfterKill(
        o, before, highest, "kill " + std::to_string(i) + " at write " + std::to_string(nth)));
    killed += o.Signal == SIGKILL;
    // The interrupted message is gone or whole; a finished one is there.
    const Ledger now = ReadAll();
    const auto it = now.find(highest + 1);
    if (it != now.end()) {
      const LedgerEntry m = MakeMessage(seed);
      EXPECT_TRUE(it->second.Lines == m.Lines && it->second.Subject == m.Subject)
          << "message " << highest + 1 << " kept but not whole";
      ledger[highest + 1] = m;
      kept += o.Signal == SIGKILL;
    } else {
      EXPECT_EQ(o.Signal, SIGKILL) << "a save that finished was lost";
    }
    ASSERT_EQ(VerifyLedger(ledger), "") << "kill " << i << " at write " << nth;
    ASSERT_NO_FATAL_FAILURE(SaveNext(ledger, seed + 50000));
  }
  EXPECT_GT(killed, kKillsPerOperation / 2);
  EXPECT_EQ(VerifyLedger(ledger), "");
  std::printf("[ save ] %d kills, %d interrupted saves completed by the repair\n", killed, kept);
}

// A reply saved into a thread, killed at each of its writes in turn, for
// originals that put it in different places: after the original's reply
// (the subtree end is not the original, ancestors' ends move), right after
// an original with no reply yet but a message after it in thread order, and
// after a thread root with replies to replies.
TEST_F(CrashKillTest, ThreadedSaveAtEachWrite) {
  Ledger ledger = ReadAll();
  int killed = 0;
  uint32_t seed = 7000;
  for (const int32_t original : {2, 5, 1}) {
    const int writes = CountWrites([&] { Save(MakeMessage(seed), original); });
    ASSERT_GT(writes, 8);
    ledger = ReadAll();
    for (int nth = 1; nth <= writes + 1; ++nth) {
      ++seed;
      const int32_t highest = Highest();
      const BaseSnapshot before = Snapshot();
      const ChildOutcome o = RunKilled(nth, [&] { Save(MakeMessage(seed), original); });
      ASSERT_NO_FATAL_FAILURE(AfterKill(
          o, before, highest,
          "reply to " + std::to_string(original) + ", kill at write " + std::to_string(nth)));
      killed += o.Signal == SIGKILL;
      OpenBoard();
      MessageHeader parent, reply;
      ASSERT_NE(FindMessageHeader(base_, HeaderKey::kNumber, original, parent), 0);
      if (FindMessageHeader(base_, HeaderKey::kNumber, highest + 1, reply) != 0) {
        // Kept: whole, and in the original's thread.
        EXPECT_EQ(reply.ReplyTo, parent.DateKey);
        EXPECT_EQ(reply.ThreadFirst, parent.ThreadFirst);
        ledger[highest + 1] = MakeMessage(seed);
      } else {
        EXPECT_EQ(o.Signal, SIGKILL) << "a save that finished was lost";
      }
      CloseMessageBase(base_);
      ASSERT_EQ(VerifyLedger(ledger), "") << "reply to " << original << ", kill at write " << nth;
    }
  }
  EXPECT_GT(killed, 20);
}

TEST_F(CrashKillTest, SetLastRead) {
  const std::string caller = "Robin Hale";
  const int writes = CountWrites([&] {
    CallerMembership membership = FindCallerMembership(base_.Mbr, caller);
    SetLastRead(base_.Mbr, membership, 77);
  });
  ASSERT_GE(writes, 1);
  Ledger ledger = ReadAll();
  int32_t lastread = 0;
  {
    OpenBoard();
    const CallerMembership membership = FindCallerMembership(base_.Mbr, caller);
    ASSERT_NE(membership.Number, 0);
    lastread = membership.Record.LastRead;
    CloseMessageBase(base_);
  }
  for (int i = 0; i < kKillsPerOperation; ++i) {
    const int32_t target = 100 + i;
    const uint64_t nth = std::uniform_int_distribution<uint64_t>(1, writes + 1)(rng_);
    const BaseSnapshot before = Snapshot();
    const ChildOutcome o = RunKilled(nth, [&] {
      CallerMembership membership = FindCallerMembership(base_.Mbr, caller);
      SetLastRead(base_.Mbr, membership, target);
    });
    ASSERT_NO_FATAL_FAILURE(
        AfterKill(o, before, Highest(), "lastread kill " + std::to_string(i), true));
    OpenBoard();
    MemberRecord m;
    ASSERT_NE(FindMember(base_.Mbr, caller, m), 0);
    CloseMessageBase(base_);
    EXPECT_TRUE(m.LastRead == lastread || m.LastRead == target) << m.LastRead;
    if (o.Exited) {
      EXPECT_EQ(m.LastRead, target);
    }
    lastread = m.LastRead;
    if (i % 10 == 0) {
      ASSERT_NO_FATAL_FAILURE(SaveNext(ledger, static_cast<uint32_t>(i)));
    }
  }
  EXPECT_EQ(VerifyLedger(ledger), "");
}

TEST_F(CrashKillTest, JoinAndUnjoin) {
  Ledger ledger = ReadAll();
  // A deeper tree, so unjoins meet nodes with two children.
  std::vector<std::string> pool;
  for (int i = 0; i < 48; ++i) pool.push_back("MEMBER " + std::to_string((i * 37) % 48 + 10));
  std::map<std::string, int32_t> members;  // name -> lastread
  OpenBoard();
  for (size_t i = 0; i < pool.size(); i += 2) {
    UserRecord u;
    u.Name = pool[i];
    MemberRecord m;
    const int32_t r = JoinSubboard(base_.Mbr, u, m);
    ASSERT_NE(r, 0);
    m.LastRead = static_cast<int32_t>(i) + 1;
    WriteMember(base_.Mbr, m, r);
    members[pool[i]] = m.LastRead;
  }
  for (const char* n : {"ROBIN HALE", "SAM ITO", "ALEX MORENO", "LEE PARK"}) {
    MemberRecord m;
    ASSERT_NE(FindMember(base_.Mbr, n, m), 0);
    members[n] = m.LastRead;
  }
  CloseMessageBase(base_);
  auto join_writes = CountWrites([this] {
    UserRecord u;
    u.Name = "COUNT ME";
    MemberRecord m;
    JoinSubboard(base_.Mbr, u, m);
  });
  ASSERT_GE(join_writes, 2);
  members["COUNT ME"] = 0;
  for (int i = 0; i < kKillsPerOperation; ++i) {
    std::vector<std::string> names;
    for (const auto& [n, lr] : members) names.push_back(n);
    const bool join = i % 2 == 0 || members.size() < 8;
    std::string target;
    if (join) {
      do {
        target = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng_)] + " J" +
                 std::to_string(i);
      } while (members.count(target) != 0);
    } else {
      target = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(rng_)];
    }
    const uint64_t nth = std::uniform_int_distribution<uint64_t>(1, join_writes + 8)(rng_);
    const BaseSnapshot before = Snapshot();
    const ChildOutcome o = RunKilled(nth, [&] {
      if (join) {
        UserRecord u;
        u.Name = target;
        MemberRecord m;
        JoinSubboard(base_.Mbr, u, m);
      } else {
        UnjoinSubboard(base_.Mbr, target);
      }
    });
    // Unlinking a member with two children rewrites three links: between
    // the first and the last, the member moved into its place is off the
    // tree (a live record no link reaches), or, when it is the left child,
    // a subtree hangs under two nodes. No order of the three writes avoids
    // such a moment; the repair links the members afresh, and the lookups
    // below show nobody is lost.
    ASSERT_NO_FATAL_FAILURE(AfterKill(
        o, before, Highest(),
        std::string(join ? "join " : "unjoin ") + target + " killed at write " +
            std::to_string(nth),
        false,
        join ? std::vector<std::string>{}
             : std::vector<std::string>{"is in use but not in the tree", "tree header counts",
                                        "out of key order", "a second time"}));
    // Every other member is still there with its lastread; the target is
    // in or out, and where the operation finished, as it left it.
    OpenBoard();
    for (const auto& [n, lr] : members) {
      if (n == target) continue;
      MemberRecord m;
      EXPECT_NE(FindMember(base_.Mbr, n, m), 0)
          << n << " was lost (" << (join ? "join " : "unjoin ") << target << " at write " << nth
          << ")";
      EXPECT_EQ(m.LastRead, lr) << n;
    }
    MemberRecord m;
    const bool present = FindMember(base_.Mbr, target, m) != 0;
    CloseMessageBase(base_);
    if (o.Exited) {
      EXPECT_EQ(present, join) << target;
    }
    if (present) {
      members[target] = m.LastRead;
    } else {
      members.erase(target);
    }
    if (i % 10 == 0) {
      ASSERT_NO_FATAL_FAILURE(SaveNext(ledger, static_cast<uint32_t>(i)));
    }
  }
  EXPECT_EQ(VerifyLedger(ledger), "");
  std::printf("[ unjoin ] %d kills left a moved member off the tree\n", tolerated_);
}

TEST_F(CrashKillTest, FreeListGrowth) {
  // Seventeen allocations under the lock always include one growth of the
  // text file's free list (sixteen records, one write, one commit, the head).
  auto allocate = [this] {
    SharedFile& msg = base_.Msg;
    if (!LockHeader(msg)) return;
    for (int i = 0; i < kFreeListGrowth + 1; ++i) AllocateRecord(msg);
    UnlockHeader(msg);
  };
  const int writes = CountWrites(allocate);
  ASSERT_GT(writes, kFreeListGrowth);
  ASSERT_EQ(Check(true).Outcome.ExitCode, 0);  // the counting run's blocks
  Ledger ledger = ReadAll();
  for (int i = 0; i < kKillsPerOperation; ++i) {
    const uint64_t nth = std::uniform_int_distribution<uint64_t>(1, writes + 2)(rng_);
    const BaseSnapshot before = Snapshot();
    const ChildOutcome o = RunKilled(nth, allocate);
    ASSERT_NO_FATAL_FAILURE(
        AfterKill(o, before, Highest(),
                  "growth kill " + std::to_string(i) + " at write " + std::to_string(nth)));
    if (i % 5 == 0) {
      ASSERT_NO_FATAL_FAILURE(SaveNext(ledger, static_cast<uint32_t>(i)));
    }
    ASSERT_EQ(VerifyLedger(ledger), "");
  }
}

// SIGKILL after a random delay while a node saves message after message;
// each number the child reported is a save that returned.
TEST_F(CrashKillTest, TimedKillsDuringSaves) {
  Ledger ledger = ReadAll();
  int interrupted = 0;  // kills that left something to repair
  for (int i = 0; i < 12; ++i) {
    const double delay = std::uniform_real_distribution<double>(0.05, 0.4)(rng_);
    const uint32_t base_seed = static_cast<uint32_t>(5000 + i * 1000);
    const int32_t highest = Highest();
    const BaseSnapshot before = Snapshot();
    const ChildOutcome o = RunInChild(
        [&]() -> int {
          OpenBoard();
          for (uint32_t s = base_seed;; ++s) {
            const int32_t n = Save(MakeMessage(s));
            std::printf("%d %u\n", n, s);
            std::fflush(stdout);
          }
        },
        delay);
    ASSERT_TRUE(o.TimedOut || o.Signal == SIGKILL) << o.Err;
    std::string held;
    EXPECT_TRUE(LocksFree(held)) << held;
    const BaseSnapshot after = Snapshot();
    const CheckRun run = Check(true);
    ASSERT_EQ(run.Outcome.ExitCode, 0) << run.Outcome.Out << run.Outcome.Err;
    EXPECT_TRUE(ForeignFindings(run.Findings, before, after, highest).empty()) << run.Outcome.Out;
    EXPECT_TRUE(run.Unrepaired.empty()) << run.Outcome.Out;
    interrupted += !run.Findings.empty();
    int32_t n = 0;
    unsigned s = 0;
    const char* p = o.Out.c_str();
    int used = 0;
    while (std::sscanf(p, "%d %u\n%n", &n, &s, &used) == 2) {
      ASSERT_NE(n, 0);
      ledger[n] = MakeMessage(s);
      p += used;
    }
    // The save in progress at the kill may have been completed.
    const Ledger now = ReadAll();
    for (const auto& [number, m] : now)
      if (ledger.count(number) == 0) ledger[number] = m;
    ASSERT_EQ(VerifyLedger(ledger), "") << "timed kill " << i;
    ASSERT_NO_FATAL_FAILURE(SaveNext(ledger, base_seed + 999));
  }
  std::printf("[ timed ] %d of 12 kills left leftovers to repair\n", interrupted);
}

}  // namespace
}  // namespace owlgate::testing
