// check --repair on bases that no interrupted operation left: it changes
// nothing that is whole and leaves real damage to the operator.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "bbsdata/subboard_list.h"
#include "common/bytes.h"
#include "msgbase/base_repair.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_text.h"
#include "platform/file.h"
#include "reliability/kill_fixture.h"

namespace owlgate::testing {
namespace {

class RepairTest : public KillFixture {};

TEST_F(RepairTest, CleanBaseIsLeftByteForByte) {
  const BaseSnapshot before = Snapshot();
  const CheckRun run = Check(true);
  EXPECT_EQ(run.Outcome.ExitCode, 0) << run.Outcome.Out;
  EXPECT_TRUE(run.Findings.empty() && run.Repaired.empty()) << run.Outcome.Out;
  EXPECT_EQ(run.Verdict, "0 violation(s) found, 0 repair(s) made, 0 violation(s) remain");
  const BaseSnapshot after = Snapshot();
  EXPECT_TRUE(after.Hdr == before.Hdr && after.Msg == before.Msg && after.Mbr == before.Mbr);
  EXPECT_EQ(BbsTool({"check", dir_.path(), "--bogus"}).ExitCode, 2);
}

// A whole message that damage took off the base chain (its predecessor's
// link cut) is kept, and the cut is reported as still there.
TEST_F(RepairTest, WholeMessageOffTheChainIsKept) {
  const Ledger ledger = ReadAll();
  ASSERT_GE(ledger.size(), 3u);
  OpenBoard();
  MessageHeader first;
  const int32_t r = FindMessageHeader(base_, HeaderKey::kNumber, base_.Header.FirstNumber, first);
  ASSERT_NE(r, 0);
  first.NextNumber = 0;
  first.NextRecord = 0;
  WriteHeaderRecord(base_, r, first);
  CloseMessageBase(base_);
  const CheckRun run = Check(true);
  EXPECT_EQ(run.Outcome.ExitCode, 1) << run.Outcome.Out;
  EXPECT_FALSE(run.Unrepaired.empty());
  for (const std::string& line : run.Repaired)
    EXPECT_EQ(line.find("removed"), std::string::npos) << line;
  // Every message is still found and reads back the same.
  OpenBoard();
  for (const auto& [number, m] : ledger) {
    MessageHeader h;
    ASSERT_NE(FindMessageHeader(base_, HeaderKey::kNumber, number, h), 0) << number;
    LineList list;
    ReadMessageText(base_, h.FirstBlock, list, true);
    EXPECT_EQ(list.lines(), m.Lines) << number;
  }
  CloseMessageBase(base_);
}

// The leftovers of a save cut off after its text and header were written
// but before any link: the header and its blocks go back to the free list,
// the message counts stay, the next save takes the same number.
TEST_F(RepairTest, UnlinkedHeaderAndBlocksAreFreed) {
  const Ledger ledger = ReadAll();
  OpenBoard();
  ASSERT_TRUE(LockHeader(base_.Hdr));
  ASSERT_TRUE(LockHeader(base_.Msg));
  LineList lines;
  lines.Append(std::string(300, 'x'));
  const int32_t block = WriteMessageText(base_, lines, false);
  const int32_t record = AllocateRecord(base_.Hdr);
  MessageHeader h;
  h.Number = base_.Header.HighestNumber + 1;
  h.DateKey = 12345;
  h.FirstBlock = block;
  WriteHeaderRecord(base_, record, h);
  UnlockHeader(base_.Msg);
  UnlockHeader(base_.Hdr);
  const int32_t highest = base_.Header.HighestNumber;
  CloseMessageBase(base_);

  const RepairResult r = RepairMessageBaseAt(FindSubboard(kBoard)->Directory, kBoard);
  ASSERT_TRUE(r.Done);
  std::string all;
  for (const std::string& a : r.Actions) all += a + "\n";
  EXPECT_NE(all.find("unfinished message " + std::to_string(highest + 1)), std::string::npos)
      << all;
  EXPECT_NE(all.find("orphaned header record " + std::to_string(record)), std::string::npos) << all;
  EXPECT_NE(all.find("orphaned text block " + std::to_string(block)), std::string::npos) << all;
  EXPECT_EQ(Check(false).Outcome.ExitCode, 0);
  EXPECT_EQ(VerifyLedger(ledger), "");
  OpenBoard();
  EXPECT_EQ(Save(MakeMessage(4)), highest + 1);
  CloseMessageBase(base_);
}

// The repair takes the BBS's locks like any node: while another node holds
// the .HDR lock it waits, then repairs.
TEST_F(RepairTest, WaitsForAnotherNodesLock) {
  OpenBoard();
  ASSERT_TRUE(LockHeader(base_.Msg));
  const int32_t orphan = AllocateRecord(base_.Msg);  // taken, never written
  UnlockHeader(base_.Msg);
  CloseMessageBase(base_);
  platform::DosFile other;
  ASSERT_EQ(other.Open(HdrPath()), 0);
  ASSERT_EQ(other.Lock(0, kFileHeaderSize), 0);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    (void)other.Unlock(0, kFileHeaderSize);
  });
  const auto start = std::chrono::steady_clock::now();
  const CheckRun run = Check(true);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  release.join();
  EXPECT_GE(waited, 1.0);
  EXPECT_EQ(run.Outcome.ExitCode, 0) << run.Outcome.Out << run.Outcome.Err;
  std::string all;
  for (const std::string& a : run.Repaired) all += a + "\n";
  EXPECT_NE(all.find("text block " + std::to_string(orphan)), std::string::npos) << all;
}

// A free list that loops (damage, not a stop) is cut and rebuilt without
// hanging; no record in use is put on it.
TEST_F(RepairTest, LoopingFreeListIsCutAndRebuilt) {
  std::string msg = ReadFileBytes(MsgPath());
  MutableBytes b(reinterpret_cast<uint8_t*>(msg.data()), msg.size());
  const int32_t head = GetI32(b, 8);
  const size_t offset = static_cast<size_t>(GetI32(b, 4));
  ASSERT_NE(head, 0);
  // The head record links back to itself.
  PutI32(b, offset + static_cast<size_t>(head - 1) * 256 + 2, head);
  ASSERT_TRUE(WriteFileBytes(MsgPath(), msg));
  const Ledger ledger = ReadAll();
  const CheckRun run = Check(true);
  EXPECT_EQ(run.Outcome.ExitCode, 0) << run.Outcome.Out << run.Outcome.Err;
  EXPECT_FALSE(run.Findings.empty());
  EXPECT_EQ(VerifyLedger(ledger), "");
  Ledger more = ledger;
  for (uint32_t s = 0; s < 5; ++s) ASSERT_NO_FATAL_FAILURE(SaveNext(more, 70 + s));
  EXPECT_EQ(VerifyLedger(more), "");
  EXPECT_EQ(Check(false).Outcome.ExitCode, 0);
}

}  // namespace
}  // namespace owlgate::testing
