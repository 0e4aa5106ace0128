// File operations failing under a save (open, read, write, seek, lock,
// commit; EIO, ENOSPC, EINTR, short transfers): each failure ends the way
// the data layer promises, and the base keeps everything saved before,
// with at most the failed save's leftovers, which check --repair mends.
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/system_config.h"
#include "msgbase/message_base.h"
#include "platform/clock.h"
#include "reliability/kill_fixture.h"

namespace owlgate::testing {
namespace {

using platform::Fault;
using platform::FileOp;

struct FaultCase {
  const char* Name;
  Fault Injected;
  int ExitCode;         // 0 saved, 2 stopped, 3 nothing saved
  const char* Message;  // expected on standard error ("" = nothing)
};

class FaultInjectionTest : public KillFixture {
 protected:
  // Saves one message in a child process with `fault` armed after the base
  // is open; retry waits pass at once on a fake clock.
  ChildOutcome SaveWithFault(const Fault& fault, uint32_t seed) {
    return RunInChild(
        [&]() -> int {
          platform::SetClock(std::make_unique<platform::FakeClock>());
          OpenBoard();
          platform::InjectFault(fault);
          return Save(MakeMessage(seed)) != 0 ? 0 : 3;
        },
        30);
  }

  // After the failure: locks free, only the failed save's leftovers, all
  // repaired, everything saved before intact, the next save works.
  void ExpectBaseSurvived(Ledger& ledger, const BaseSnapshot& before, int32_t highest,
                          uint32_t seed) {
    std::string held;
    EXPECT_TRUE(LocksFree(held)) << held;
    const BaseSnapshot after = Snapshot();
    const CheckRun run = Check(true);
    ASSERT_EQ(run.Outcome.ExitCode, 0) << run.Outcome.Out << run.Outcome.Err;
    const std::vector<std::string> foreign = ForeignFindings(run.Findings, before, after, highest);
    EXPECT_TRUE(foreign.empty()) << foreign.front();
    const Ledger now = ReadAll();
    if (const auto it = now.find(highest + 1); it != now.end()) {
      EXPECT_EQ(it->second.Lines, MakeMessage(seed).Lines) << "a message kept but not whole";
      ledger[highest + 1] = it->second;
    }
    EXPECT_EQ(VerifyLedger(ledger), "");
    SaveNext(ledger, seed + 7);
  }
};

TEST_F(FaultInjectionTest, EachFailureEndsAsPromisedAndLosesNothing) {
  // nth counts the operation's calls from the moment the fault is armed:
  // the save reads a few windows, its .HDR's header area (FileHeader,
  // BaseHeader, hash tables) first; its first writes are a text block's
  // free-list step.
  const std::vector<FaultCase> cases = {
      {"write ENOSPC, first write", {FileOp::kWrite, 1, ENOSPC}, 2, "WRITE Error 101 on file "},
      {"write ENOSPC, 4th write", {FileOp::kWrite, 4, ENOSPC}, 2, "WRITE Error 101 on file "},
      {"write ENOSPC, 9th write", {FileOp::kWrite, 9, ENOSPC}, 2, "WRITE Error 101 on file "},
      {"write EIO for good", {FileOp::kWrite, 6, EIO, false, true}, 2, "WRITE Error 5 on file "},
      {"short write", {FileOp::kWrite, 5, 0, true}, 2, "WRITE Error 101 on file "},
      {"read EIO for good", {FileOp::kRead, 3, EIO, false, true}, 2, "READ Error 5 on file "},
      {"short read for good", {FileOp::kRead, 2, 0, true, true}, 2, "READ Error 100 on file "},
      {"seek ENOSPC", {FileOp::kSeek, 7, ENOSPC}, 2, " Error 101 on file "},
      // One short read is taken as a file another node grew: the size is
      // brought up to date and the read tried again.
      {"one short read", {FileOp::kRead, 2, 0, true}, 0, ""},
      // One EIO reads as DOS error 5, a sharing conflict: waited out.
      {"one read EIO", {FileOp::kRead, 2, EIO}, 0, ""},
      {"lock refused for good",
       {FileOp::kLock, 1, EAGAIN, false, true},
       3,
       "LOCK Error 33 on file "},
      {"lock EIO for good", {FileOp::kLock, 1, EIO, false, true}, 3, "LOCK Error 5 on file "},
      {"lock table full", {FileOp::kLock, 1, ENOLCK}, 2, "SHARE buffer overflow"},
      // A handle the file system gave up (a stale handle, a lock lost in a
      // network partition) is never retried: the save ends at once, and
      // nothing more goes through it.
      {"read ESTALE once", {FileOp::kRead, 2, ESTALE}, 2, "READ Error 6 on file "},
      {"write EBADFD once", {FileOp::kWrite, 3, EBADFD}, 2, "WRITE Error 6 on file "},
      {"lock EBADFD once", {FileOp::kLock, 1, EBADFD}, 2, "Invalid file handle"},
      {"open EINTR", {FileOp::kOpen, 1, EINTR, false, true}, 0, ""},
      {"read EINTR", {FileOp::kRead, 1, EINTR, false, true}, 0, ""},
      {"write EINTR", {FileOp::kWrite, 1, EINTR, false, true}, 0, ""},
      {"seek EINTR", {FileOp::kSeek, 1, EINTR, false, true}, 0, ""},
      {"lock EINTR", {FileOp::kLock, 1, EINTR, false, true}, 0, ""},
      {"commit EINTR", {FileOp::kCommit, 1, EINTR, false, true}, 0, ""},
  };
  Ledger ledger = ReadAll();
  uint32_t seed = 300;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.Name);
    seed += 11;
    const int32_t highest = Highest();
    const BaseSnapshot before = Snapshot();
    const ChildOutcome o = SaveWithFault(c.Injected, seed);
    ASSERT_TRUE(o.Exited) << "signal " << o.Signal << "\n" << o.Err;
    EXPECT_EQ(o.ExitCode, c.ExitCode) << o.Err;
    if (*c.Message != 0) {
      EXPECT_NE(o.Err.find(c.Message), std::string::npos) << o.Err;
      if (std::string(c.Message).find("on file") != std::string::npos) {
        EXPECT_NE(o.Err.find("GENERAL."), std::string::npos) << o.Err;
      }
    } else {
      EXPECT_EQ(o.Err, "");
    }
    if (c.Injected.Err == ESTALE || c.Injected.Err == EBADFD) {
      EXPECT_NE(o.Err.find("nothing more is written through it"), std::string::npos) << o.Err;
    }
    // Nothing reaches the caller's screen or stream.
    EXPECT_EQ(o.Out, "");
    if (c.ExitCode == 3) {
      EXPECT_EQ(Snapshot().Hdr, before.Hdr) << "a skipped save wrote";
    }
    if (c.ExitCode == 0) {
      const Ledger now = ReadAll();
      ASSERT_EQ(now.count(highest + 1), 1u) << "the save did not happen";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectBaseSurvived(ledger, before, highest, seed));
  }
}

// A failed commit is named on the operator's console, each time; the save
// goes on (its records are written, only their durability is unknown) and
// the base is whole.
TEST_F(FaultInjectionTest, FailedCommitLeavesTheSaveWhole) {
  Ledger ledger = ReadAll();
  const int32_t highest = Highest();
  const ChildOutcome o = RunInChild(
      [&]() -> int {
        OpenBoard();
        platform::StartCountingFileOps();
        platform::InjectFault({FileOp::kCommit, 1, EIO, false, true});
        // Enough text to grow the text file's free list (one commit each).
        for (uint32_t s = 0; s < 12; ++s)
          if (Save(MakeMessage(900 + s)) == 0) return 3;
        return platform::FileOpCalls(FileOp::kCommit) > 0 ? 0 : 4;
      },
      30);
  ASSERT_TRUE(o.Exited) << o.Err;
  ASSERT_EQ(o.ExitCode, 0) << o.Err;
  EXPECT_NE(o.Err.find("COMMIT Error 5 on file "), std::string::npos) << o.Err;
  EXPECT_NE(o.Err.find("GENERAL."), std::string::npos) << o.Err;
  EXPECT_EQ(o.Out, "");
  for (uint32_t s = 0; s < 12; ++s)
    ledger[highest + 1 + static_cast<int32_t>(s)] = MakeMessage(900 + s);
  const CheckRun run = Check(false);
  EXPECT_EQ(run.Outcome.ExitCode, 0) << run.Outcome.Out;
  EXPECT_EQ(VerifyLedger(ledger), "");
}

TEST_F(FaultInjectionTest, OpenFailureAndTheRunTimeStop) {
  // A base that cannot be opened is reported by the result alone.
  const ChildOutcome open = RunInChild(
      [&]() -> int {
        platform::InjectFault({FileOp::kOpen, 2, EIO});
        return OpenMessageBase(base_, kBoard, kBasePartAll) ? 0 : 5;
      },
      30);
  ASSERT_TRUE(open.Exited);
  EXPECT_EQ(open.ExitCode, 5);
  EXPECT_EQ(open.Err, "");
  // An interrupted open is simply made again.
  const ChildOutcome interrupted = RunInChild(
      [&]() -> int {
        platform::InjectFault({FileOp::kOpen, 1, EINTR, false, true});
        return OpenMessageBase(base_, kBoard, kBasePartAll) ? 0 : 5;
      },
      30);
  ASSERT_TRUE(interrupted.Exited);
  EXPECT_EQ(interrupted.ExitCode, 0);
  // A read of CONFIG.SL2 that fails is an error no caller tests for: the
  // run-time's stop, its number as the exit code.
  const ChildOutcome stop = RunInChild(
      [&]() -> int {
        CloseBbsFiles();
        platform::InjectFault({FileOp::kRead, 1, EIO});
        OpenBbsFiles(kBbsPartConfig | kBbsPartNodes);
        return 0;
      },
      30);
  ASSERT_TRUE(stop.Exited);
  EXPECT_EQ(stop.ExitCode, 5);
  EXPECT_NE(stop.Err.find("Runtime error 5"), std::string::npos) << stop.Err;
  EXPECT_EQ(Check(false).Outcome.ExitCode, 0);
}

}  // namespace
}  // namespace owlgate::testing
