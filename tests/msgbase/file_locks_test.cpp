// The scoped header locks: the order a base's locks are taken and given
// back in, a refusal part way, and the order check of the test build.
#include "sharedfile/file_locks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "msgbase/base_lock.h"
#include "msgbase/message_base.h"
#include "platform/file.h"
#include "sharedfile/shared_file_lock.h"
#include "sharedfile/shared_file_test_support.h"

namespace owlgate::testing {
namespace {

// Every region lock call LockRegion makes, as "+HDR" (lock) or "-MBR"
// (unlock) by the file of the base it was made on; then made on the host.
std::vector<std::string> g_calls;
// The base whose files the calls are told by (the fixture's).
const MessageBase* g_base = nullptr;

platform::DosStatus RecordingLock(RegionLock function, platform::DosFile& file, uint32_t offset,
                                  uint32_t length) {
  const MessageBase& b = *g_base;
  const char* name = &file == &b.Hdr.File ? "HDR" : &file == &b.Msg.File ? "MSG" : "MBR";
  g_calls.push_back(std::string(function == RegionLock::kLock ? "+" : "-") + name);
  return function == RegionLock::kLock ? file.Lock(offset, length) : file.Unlock(offset, length);
}

class FileLocksTest : public MessageBaseTest {
 protected:
  void SetUp() override {
    MessageBaseTest::SetUp();
    MakeBase();
    SetMultinode(true);
    g_calls.clear();
    g_base = &base_;
    old_ = SetRegionLockCall(&RecordingLock);
  }
  void TearDown() override {
    SetRegionLockCall(old_);
    MessageBaseTest::TearDown();
  }
  RegionLockCall old_ = nullptr;
};

TEST_F(FileLocksTest, ABaseIsLockedInOrderAndGivenBackInReverse) {
  const struct {
    BaseLockFiles Files;
    std::vector<std::string> Calls;
  } cases[] = {
      {BaseLockFiles::kAll, {"+HDR", "+MSG", "+MBR", "-MBR", "-MSG", "-HDR"}},
      {BaseLockFiles::kHeadersAndText, {"+HDR", "+MSG", "-MSG", "-HDR"}},
  };
  for (const auto& c : cases) {
    g_calls.clear();
    {
      const BaseLock lock(base_, c.Files);
      EXPECT_TRUE(lock.held());
      EXPECT_EQ(base_.Hdr.LockDepth, 1);
      // A hold inside nests and calls nothing.
      const HeaderLock inner(base_.Msg);
      EXPECT_TRUE(inner.held());
      EXPECT_EQ(base_.Msg.LockDepth, 2);
    }
    EXPECT_EQ(g_calls, c.Calls);
    EXPECT_EQ(base_.Hdr.LockDepth + base_.Msg.LockDepth + base_.Mbr.LockDepth, 0);
  }
}

TEST_F(FileLocksTest, ARefusedLockGivesBackTheOnesTakenAndTakesNoMore) {
  ScopedFakeClock clock;  // the lock retries pass at once
  platform::DosFile other;
  ASSERT_EQ(other.Open("TEST.MSG"), 0);
  ASSERT_EQ(other.Lock(0, 12), 0);  // another node holds the .MSG lock
  {
    const BaseLock lock(base_, BaseLockFiles::kAll);
    EXPECT_FALSE(lock.held());
    // Given back at once, not at the end of the scope.
    EXPECT_EQ(base_.Hdr.LockDepth, 0);
    ASSERT_GE(g_calls.size(), 3u);
    EXPECT_EQ(g_calls.front(), "+HDR");
    EXPECT_EQ(g_calls.back(), "-HDR");
    for (size_t k = 1; k + 1 < g_calls.size(); ++k) EXPECT_EQ(g_calls[k], "+MSG");
  }
  EXPECT_EQ(g_calls.back(), "-HDR");  // nothing more at the end of the scope
  ASSERT_EQ(other.Unlock(0, 12), 0);
}

#ifdef OWLGATE_CHECK_LOCK_ORDER
TEST_F(FileLocksTest, TakingAnEarlierFileWhileALaterIsHeldStops) {
  const struct {
    SharedFile MessageBase::*Held;
    SharedFile MessageBase::*Taken;
    const char* Name;
  } broken[] = {
      {&MessageBase::Msg, &MessageBase::Hdr, "TEST.HDR"},
      {&MessageBase::Mbr, &MessageBase::Hdr, "TEST.HDR"},
      {&MessageBase::Mbr, &MessageBase::Msg, "TEST.MSG"},
  };
  for (const auto& c : broken) {
    const ChildOutcome o = RunInChild([&] {
      MessageBase& b = base_;
      const HeaderLock later(b.*c.Held);
      const HeaderLock earlier(b.*c.Taken);
      return 0;
    });
    EXPECT_TRUE(o.Signal != 0 && !o.Exited) << c.Name << ": " << o.Err;
    EXPECT_NE(o.Err.find(std::string("Lock order broken: ") + c.Name), std::string::npos) << o.Err;
  }
  // In order, and an earlier file taken again while a later is held (a
  // nested hold waits for nothing), it goes through.
  const ChildOutcome ok = RunInChild([&] {
    MessageBase& b = base_;
    const HeaderLock hdr(b.Hdr);
    const HeaderLock mbr(b.Mbr);
    const HeaderLock again(b.Hdr);
    return hdr.held() && mbr.held() && again.held() ? 0 : 1;
  });
  EXPECT_TRUE(ok.Exited && ok.ExitCode == 0) << ok.Err;
}
#else
TEST_F(FileLocksTest, TakingAnEarlierFileWhileALaterIsHeldStops) {
  GTEST_SKIP() << "built without OWLGATE_CHECK_LOCK_ORDER (scripts/test.sh turns it on)";
}
#endif

}  // namespace
}  // namespace owlgate::testing
