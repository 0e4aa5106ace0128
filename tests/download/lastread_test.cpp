/*
 * Checks how far UpdateLastread moves the caller's lastread in each subboard after a packet has
 * been made. The tests either mark table entries as packed by hand or run a real packet writer,
 * then call UpdateLastread and look at the fake bases. The table's Packed and PackedLastNumber and
 * the packet's cutoff carry the outcome from the writer to the update.
 */
#include <gtest/gtest.h>

#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/bluewave_writer.h"
#include "download/mail_fixture.h"
#include "download/packet_progress.h"
#include "download/packet_state.h"
#include "download/qwk_writer.h"
#include "download/transfer.h"

namespace owlgate::testing {
namespace {

class LastreadTest : public MailFixture {
 protected:
  // Three offered subboards with messages 1..last each, lastread 0.
  void ThreeSubboards(int32_t last = 200) {
    // The order matters: it gives the subboards table entries 1, 2 and 3, the numbers MarkPacked
    // takes.
    for (const char* name : {"FIRST", "GENERAL", "THIRD"}) {
      FakeBase& b = AddSubboard(name);
      for (int32_t n = 1; n <= last; ++n) b.Add(n, "Bob", "All");
    }
    Scan();
  }
  // What the writer leaves behind when it packed entry k up to `last`.
  void MarkPacked(int k, int32_t last) {
    CallerTable().Entry(k).Packed = true;
    CallerTable().Entry(k).PackedLastNumber = last;
  }
  int32_t LastRead(const std::string& name) { return bbs_.Bases[name].Lastread; }
};

// GENERAL was packed up to 200 but cut at 120, so 120 wins; THIRD was never marked and stays at 0.
// The update also uses up the cutoff and clears the scan counts, so a new scan is needed.
TEST_F(LastreadTest, CutoffStopsTheUpdateAtItsSubboard) {
  ThreeSubboards();
  MarkPacked(1, 200);
  MarkPacked(2, 200);
  cycle().Packet.CutoffNumber = 120;
  cycle().Packet.CutoffArea = "GENERAL";
  UpdateLastread(cycle());
  EXPECT_EQ(LastRead("FIRST"), 200);
  EXPECT_EQ(LastRead("GENERAL"), 120);
  EXPECT_EQ(LastRead("THIRD"), 0);
  EXPECT_EQ(cycle().Packet.CutoffNumber, 0);
  EXPECT_EQ(cycle().Packet.CutoffArea, "");
  EXPECT_FALSE(CallerTable().Scanned);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(CallerTable().Entry(k).NewCount, 0);
    EXPECT_EQ(CallerTable().Entry(k).Total, 0);
    EXPECT_TRUE(CallerTable().Entry(k).Joined);  // survives
  }
}

// Here THIRD is marked as packed and still moves to 200, so a cutoff subboard the caller has left
// does not end the update.
TEST_F(LastreadTest, CutoffInASubboardSinceLeftMovesNothingThere) {
  ThreeSubboards();
  MarkPacked(1, 200);
  MarkPacked(2, 200);
  MarkPacked(3, 200);
  cycle().Packet.CutoffNumber = 120;
  cycle().Packet.CutoffArea = "GENERAL";
  bbs_.Bases["GENERAL"].Member = false;  // left on another node
  UpdateLastread(cycle());
  EXPECT_EQ(LastRead("FIRST"), 200);
  EXPECT_EQ(bbs_.Bases["GENERAL"].LastreadWrites, 0);
  EXPECT_EQ(LastRead("THIRD"), 200);
}

TEST_F(LastreadTest, MailPostedDuringTheTransferStaysNew) {
  ThreeSubboards(5);
  StartProgress(CallerTable());
  WriteQwkPacket(cycle());
  // Added after the packet was written, so message 6 lies beyond the recorded last number 5 and
  // must count as the one new message in the later scan.
  bbs_.Bases["FIRST"].Add(6, "Late", "All");
  bbs_.Bases["THIRD"].Add(6, "Late", "All");
  UpdateLastread(cycle());
  EXPECT_EQ(LastRead("FIRST"), 5);
  EXPECT_EQ(LastRead("GENERAL"), 5);
  EXPECT_EQ(LastRead("THIRD"), 5);
  Scan();
  EXPECT_EQ(CallerTable().Entry(1).NewCount, 1);
  EXPECT_EQ(CallerTable().Entry(2).NewCount, 0);
  EXPECT_EQ(CallerTable().Entry(3).NewCount, 1);
}

TEST_F(LastreadTest, SubboardsTheWriterDidNotOpenKeepTheirPointers) {
  ThreeSubboards(5);
  Settings().MaxPacketSizeK = 1;
  // 2000 characters in message 5 exceed the 1K limit (1024 bytes), so the cut falls at FIRST's
  // last message and the writer never reaches GENERAL.
  bbs_.Bases["FIRST"].Messages[5].Lines = {std::string(2000, 'x')};
  StartProgress(CallerTable());
  WriteBlueWavePacket(cycle());
  ASSERT_EQ(cycle().Packet.CutoffArea, "FIRST");
  ASSERT_EQ(cycle().Packet.CutoffNumber, 5);
  // Not cut inside GENERAL, but never opened: it keeps its pointer.
  UpdateLastread(cycle());
  EXPECT_EQ(LastRead("FIRST"), 5);
  EXPECT_EQ(LastRead("GENERAL"), 0);
  EXPECT_EQ(LastRead("THIRD"), 0);
  // Counting writes tells an untouched pointer from one rewritten with the same 0.
  EXPECT_EQ(bbs_.Bases["GENERAL"].LastreadWrites, 0);
}

}  // namespace
}  // namespace owlgate::testing
