// check --repair on bases that no interrupted operation left: it changes
// nothing that is whole and leaves real damage to the operator.
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/base_repair.h"
#include "bbsdata/message_base.h"
#include "bbsdata/subboard_list.h"
#include "reliability/kill_fixture.h"

namespace owlgate::testing {
namespace {

class RepairTest : public KillFixture {};

TEST_F(RepairTest, CleanBaseIsLeftByteForByte) {
  const BaseSnapshot before = Snapshot();
  const CheckRun run = Check(true);
  EXPECT_EQ(run.outcome.exit_code, 0) << run.outcome.out;
  EXPECT_TRUE(run.findings.empty() && run.repaired.empty()) << run.outcome.out;
  const BaseSnapshot after = Snapshot();
  EXPECT_TRUE(after.hdr == before.hdr && after.msg == before.msg && after.mbr == before.mbr);
  EXPECT_EQ(BbsTool({"check", dir_.path(), "--bogus"}).exit_code, 2);
}

// A whole message that damage took off the base chain (its predecessor's
// link cut) is kept, and the cut is reported as still there.
TEST_F(RepairTest, WholeMessageOffTheChainIsKept) {
  const Ledger ledger = ReadAll();
  ASSERT_GE(ledger.size(), 3u);
  OpenBoard();
  MessageHeader first;
  const int32_t r = FindMessageHeader(kByNumber, Base().header.FirstNumber, first);
  ASSERT_NE(r, 0);
  first.NextNumber = 0;
  first.NextRecord = 0;
  WriteHeaderRecord(r, first);
  CloseMessageBase();
  const CheckRun run = Check(true);
  EXPECT_EQ(run.outcome.exit_code, 1) << run.outcome.out;
  EXPECT_FALSE(run.unrepaired.empty());
  for (const std::string& line : run.repaired)
    EXPECT_EQ(line.find("removed"), std::string::npos) << line;
  // Every message is still found and reads back the same.
  OpenBoard();
  for (const auto& [number, m] : ledger) {
    MessageHeader h;
    ASSERT_NE(FindMessageHeader(kByNumber, number, h), 0) << number;
    LineList list;
    ReadMessageText(h.FirstBlock, list, true);
    EXPECT_EQ(list.lines(), m.lines) << number;
  }
  CloseMessageBase();
}

// The leftovers of a save cut off after its text and header were written
// but before any link: the header and its blocks go back to the free list,
// the message counts stay, the next save takes the same number.
TEST_F(RepairTest, UnlinkedHeaderAndBlocksAreFreed) {
  const Ledger ledger = ReadAll();
  OpenBoard();
  ASSERT_TRUE(LockHeader(Base().hdr));
  ASSERT_TRUE(LockHeader(Base().msg));
  LineList lines;
  lines.Append(std::string(300, 'x'));
  const int32_t block = WriteMessageText(lines, false);
  const int32_t record = AllocateRecord(Base().hdr);
  MessageHeader h;
  h.Number = Base().header.HighestNumber + 1;
  h.DateKey = 12345;
  h.FirstBlock = block;
  WriteHeaderRecord(record, h);
  UnlockHeader(Base().msg);
  UnlockHeader(Base().hdr);
  const int32_t highest = Base().header.HighestNumber;
  CloseMessageBase();

  const RepairResult r = RepairMessageBaseAt(FindSubboard(kBoard)->directory, kBoard);
  ASSERT_TRUE(r.done);
  std::string all;
  for (const std::string& a : r.actions) all += a + "\n";
  EXPECT_NE(all.find("unfinished message " + std::to_string(highest + 1)), std::string::npos)
      << all;
  EXPECT_NE(all.find("orphaned header record " + std::to_string(record)), std::string::npos) << all;
  EXPECT_NE(all.find("orphaned text block " + std::to_string(block)), std::string::npos) << all;
  EXPECT_EQ(Check(false).outcome.exit_code, 0);
  EXPECT_EQ(VerifyLedger(ledger), "");
  OpenBoard();
  EXPECT_EQ(Save(MakeMessage(4)), highest + 1);
  CloseMessageBase();
}

}  // namespace
}  // namespace owlgate::testing
