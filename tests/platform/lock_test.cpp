// Region locks behave like DOS handle locks: they belong to the handle.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::RunInChild;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

// SetUp opens first_ on a file of 4096 zero bytes, and each test sets its locks against other
// handles. path_ is built from dir_, so dir_ must stay declared before it.
class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(path_, std::string(4096, '\0')));
    ASSERT_EQ(first_.Open(path_), kDosOk);
  }
  // What another process sees when it tries to lock [offset, offset+length).
  int LockFromOtherProcess(uint32_t offset, uint32_t length) {
    auto outcome = RunInChild([&] {
      // The child opens the file anew, because a descriptor inherited over fork shares the
      // parent's open file description and would not act as a separate handle.
      DosFile f;
      // 200 keeps a failed open apart from the DOS codes the lock itself returns.
      if (f.Open(path_) != kDosOk) return 200;
      return f.Lock(offset, length).code();
    });
    EXPECT_TRUE(outcome.Exited);
    return outcome.ExitCode;
  }
  TempDir dir_;
  std::string path_ = dir_.File("SUB.HDR");
  DosFile first_;
};

TEST_F(LockTest, TwoHandlesOfOneProcessConflict) {
  DosFile second;
  ASSERT_EQ(second.Open(path_), kDosOk);
  ASSERT_EQ(first_.Lock(0, 12), kDosOk);
  EXPECT_EQ(second.Lock(0, 12), kDosLockViolation);
  // Byte 11 is the last one of [0, 12), so a single byte of overlap is enough to conflict.
  EXPECT_EQ(second.Lock(11, 1), kDosLockViolation);
  EXPECT_EQ(second.Lock(12, 100), kDosOk);  // adjacent ranges do not overlap
  ASSERT_EQ(first_.Unlock(0, 12), kDosOk);
  EXPECT_EQ(second.Lock(0, 12), kDosOk);
}

TEST_F(LockTest, AnotherProcessSeesTheConflict) {
  ASSERT_EQ(first_.Lock(100, 50), kDosOk);
  EXPECT_EQ(LockFromOtherProcess(120, 1), kDosLockViolation);
  // The range [100, 150) ends before byte 150, while 120 lies inside it.
  EXPECT_EQ(LockFromOtherProcess(150, 10), kDosOk);
  ASSERT_EQ(first_.Unlock(100, 50), kDosOk);
  EXPECT_EQ(LockFromOtherProcess(120, 1), kDosOk);
}

TEST_F(LockTest, ClosingASecondHandleKeepsTheFirstHandlesLock) {
  ASSERT_EQ(first_.Lock(0, 12), kDosOk);
  {
    DosFile second;
    ASSERT_EQ(second.Open(path_), kDosOk);
    char b;
    ASSERT_EQ(second.Read(&b, 1), kDosOk);
  }  // a classic POSIX record lock would be dropped here
  EXPECT_EQ(LockFromOtherProcess(0, 12), kDosLockViolation);
}

TEST_F(LockTest, LocksEndWithTheirHandle) {
  ASSERT_EQ(first_.Lock(0, 12), kDosOk);
  first_.Close();
  EXPECT_EQ(LockFromOtherProcess(0, 12), kDosOk);
}

TEST_F(LockTest, ZeroLengthLocksNothing) {
  // To fcntl a length of 0 means up to the end of the file. Passed on as it is, it would block the
  // child's lock on all 4096 bytes.
  ASSERT_EQ(first_.Lock(0, 0), kDosOk);
  EXPECT_EQ(LockFromOtherProcess(0, 4096), kDosOk);
}

}  // namespace
}  // namespace owlgate::platform
