// What a node keeps of a shared file while it holds the header lock: the
// reads of one hold come from a few large window reads and one size query,
// the node's own writes still reach the file at once and are seen by its
// later reads, and nothing is kept from one hold to the next, so another
// node's update made between two holds is read.
#include "sharedfile/held_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_test_support.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using platform::HostCall;
using platform::HostCallTally;
using platform::HostFileCalls;
using testing::ReadFileBytes;
using testing::ScopedFakeClock;
using testing::ScopedMultinode;
using testing::TempDir;

constexpr uint16_t kSize = 256;
constexpr int32_t kOffset = 256;
// Records in one window, and a file of several windows.
constexpr int32_t kPerWindow = static_cast<int32_t>(HeldView::kWindowBytes / kSize);
constexpr int32_t kRecords = 5 * kPerWindow + 7;

std::vector<uint8_t> Filled(uint8_t byte) { return std::vector<uint8_t>(kSize, byte); }

class HeldViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateSharedFile(path_, kSize, kOffset), 0);
    std::string bytes = ReadFileBytes(path_);
    for (int32_t i = 1; i <= kRecords; ++i) bytes += std::string(kSize, static_cast<char>(i));
    ASSERT_TRUE(testing::WriteFileBytes(path_, bytes));
    ASSERT_TRUE(OpenShared(node_));
    ASSERT_TRUE(OpenShared(other_));
  }
  void TearDown() override {
    CloseShared(node_);
    CloseShared(other_);
  }
  uint8_t RecordByte(SharedFile& f, int32_t n) {
    std::vector<uint8_t> rec(kSize);
    ReadRecord(f, n, rec);
    for (uint8_t b : rec)
      if (b != rec[0]) ADD_FAILURE() << "record " << n << " mixed";
    return rec[0];
  }

  TempDir dir_;
  ScopedMultinode multinode_;
  ScopedFakeClock clock_;  // a refused lock's waits take no time
  std::string path_ = dir_.File("DATA.DAT");
  SharedFile node_{path_};
  SharedFile other_{path_};  // another node: its own handle and lock
};

// A walk over records scattered through the file, and record counts asked
// again and again, cost one size query and one read per window touched.
TEST_F(HeldViewTest, AHoldReadsEachWindowOnceAndAsksTheSizeOnce) {
  ASSERT_TRUE(LockHeader(node_));
  const HostCallTally before = HostFileCalls();
  const int32_t walk[] = {kRecords, 1, 2, kPerWindow, kRecords - 1, 3 * kPerWindow, 2, kRecords};
  for (int32_t n : walk) {
    EXPECT_EQ(RecordCount(node_), kRecords);
    // Record n's bytes are the low byte of n.
    EXPECT_EQ(RecordByte(node_, n), static_cast<uint8_t>(n)) << n;
  }
  ReadFileHeader(node_);
  EXPECT_EQ(node_.Header().RecordSize, kSize);
  const HostCallTally d = HostFileCalls().Since(before);
  // Windows: the one holding the FileHeader and the first records, the
  // last one, the one before it (the walk's 3 * kPerWindow and
  // kRecords - 1), and the one holding record kPerWindow.
  EXPECT_EQ(d[HostCall::kStat], 1u) << d.Describe();
  EXPECT_LE(d[HostCall::kRead], 5u) << d.Describe();
  EXPECT_EQ(d.Total(), d[HostCall::kStat] + d[HostCall::kRead]) << d.Describe();
  UnlockHeader(node_);
}

// Every write goes to the file at once, one call each as before; the
// hold's later reads and counts see it, the grown end included.
TEST_F(HeldViewTest, WritesReachTheFileAtOnceAndAreReadBack) {
  ASSERT_TRUE(LockHeader(node_));
  EXPECT_EQ(RecordByte(node_, 2), 2);
  const HostCallTally before = HostFileCalls();
  WriteRecord(node_, 2, Filled(0xA2));
  WriteRecord(node_, kRecords + 1, Filled(0xB1));  // grows the file by one record
  EXPECT_EQ(HostFileCalls().Since(before)[HostCall::kWrite], 2u);
  // On disk now, before the lock is given back.
  const std::string disk = ReadFileBytes(path_);
  EXPECT_EQ(static_cast<uint8_t>(disk[kOffset + kSize]), 0xA2);
  EXPECT_EQ(disk.size(), static_cast<size_t>(kOffset + (kRecords + 1) * kSize));
  const HostCallTally reads = HostFileCalls();
  EXPECT_EQ(RecordByte(node_, 2), 0xA2);
  EXPECT_EQ(RecordCount(node_), kRecords + 1);
  EXPECT_EQ(RecordByte(node_, kRecords + 1), 0xB1);
  EXPECT_EQ(RecordByte(node_, kRecords), static_cast<uint8_t>(kRecords));
  const HostCallTally d = HostFileCalls().Since(reads);
  // The size came with the first window and moved on with the write; the
  // last window is read once.
  EXPECT_EQ(d[HostCall::kStat], 0u) << d.Describe();
  EXPECT_LE(d[HostCall::kRead], 1u) << d.Describe();
  UnlockHeader(node_);
}

// What one hold read is not used in the next: another node that takes the
// lock in between and changes a record, the FileHeader and the size is
// seen at once.
TEST_F(HeldViewTest, NothingIsKeptFromOneHoldToTheNext) {
  ASSERT_TRUE(LockHeader(node_));
  EXPECT_EQ(RecordByte(node_, 5), 5);
  ReadFileHeader(node_);
  EXPECT_EQ(node_.Header().FreeHead, 0);
  EXPECT_EQ(RecordCount(node_), kRecords);
  UnlockHeader(node_);
  EXPECT_FALSE(node_.Held.active());

  ASSERT_TRUE(LockHeader(other_));
  EXPECT_FALSE(LockHeader(node_)) << "the other node holds the lock";
  WriteRecord(other_, 5, Filled(0xC5));
  const int32_t grown = AllocateRecord(other_);  // grows the file by 16
  EXPECT_EQ(grown, kRecords + 1);
  UnlockHeader(other_);

  ASSERT_TRUE(LockHeader(node_));
  EXPECT_EQ(RecordByte(node_, 5), 0xC5);
  ReadFileHeader(node_);
  EXPECT_EQ(node_.Header().FreeHead, kRecords + 2);
  EXPECT_EQ(RecordCount(node_), kRecords + kFreeListGrowth);
  UnlockHeader(node_);
}

// Outside a hold every read is the file's own, as before; a nested hold
// keeps the view of the outer one, and closing ends it.
TEST_F(HeldViewTest, OnlyAHeldLockIsAnsweredFromTheView) {
  const HostCallTally before = HostFileCalls();
  EXPECT_EQ(RecordByte(node_, 7), 7);
  EXPECT_EQ(RecordByte(node_, 7), 7);
  EXPECT_EQ(HostFileCalls().Since(before)[HostCall::kRead], 2u);

  ASSERT_TRUE(LockHeader(node_));
  ASSERT_TRUE(LockHeader(node_));
  EXPECT_EQ(RecordByte(node_, 7), 7);
  UnlockHeader(node_);
  EXPECT_TRUE(node_.Held.active());
  const HostCallTally nested = HostFileCalls();
  EXPECT_EQ(RecordByte(node_, 8), 8);
  EXPECT_EQ(HostFileCalls().Since(nested).Total(), 0u);
  CloseShared(node_);
  EXPECT_FALSE(node_.Held.active());
  EXPECT_EQ(node_.LockDepth, 0);
}

}  // namespace
}  // namespace owlgate
