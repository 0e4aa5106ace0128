/*
 * Arms errors in a fault table shared by the whole process, then makes real calls on a temporary
 * file and checks the DOS codes, the bytes on disk and the file pointer. A fault names an
 * operation, which call to hit and an errno, and can also ask for a short transfer or for
 * repetition. Calls are counted from the injection, not from the last clear. Because the table
 * outlives any one test, it has to be emptied before each new case.
 */
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ReadFileBytes;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

// Gives each test an open ten-byte file, so offsets and leftover bytes can be worked out by hand.
// Member order matters: path_ is built from dir_, and file_ is destroyed before the directory.
class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing comes first so that a leftover open fault cannot hit the Open below.
    ClearFaults();
    ASSERT_TRUE(WriteFileBytes(path_, "0123456789"));
    ASSERT_EQ(file_.Open(path_), kDosOk);
  }
  void TearDown() override { ClearFaults(); }
  TempDir dir_;
  std::string path_ = dir_.File("DATA.DAT");
  DosFile file_;
};

// The fault is used up once it fires: reads one and two pass, the third fails and the fourth
// passes again. The write between them would make the second read fail if calls were counted
// across operations.
TEST_F(FaultInjectionTest, FailsTheNthCallOfAnOperationOnly) {
  InjectFault({FileOp::kRead, 3, EIO});
  char b[2];
  EXPECT_EQ(file_.Read(b, 2), kDosOk);
  EXPECT_EQ(file_.Write("ab", 2), kDosOk);  // other operations do not count
  EXPECT_EQ(file_.Read(b, 2), kDosOk);
  EXPECT_EQ(file_.Read(b, 2), kDosAccessDenied);
  EXPECT_EQ(file_.Read(b, 2), kDosOk);
}

TEST_F(FaultInjectionTest, EachOperationReportsItsDosCode) {
  struct {
    Fault Injected;
    int Expected;
  } cases[] = {
      {{FileOp::kOpen, 1, ENOENT}, kDosFileNotFound},
      {{FileOp::kOpen, 1, EMFILE}, kDosTooManyOpenFiles},
      {{FileOp::kWrite, 1, ENOSPC}, kDosDiskFull},
      {{FileOp::kSeek, 1, EIO}, kDosAccessDenied},
      {{FileOp::kLock, 1, EAGAIN}, kDosLockViolation},
      {{FileOp::kLock, 1, ENOLCK}, kDosSharingBufferExceeded},
      {{FileOp::kLock, 1, EINVAL}, kDosInvalidFunction},
      {{FileOp::kCommit, 1, EIO}, kDosAccessDenied},
  };
  for (const auto& c : cases) {
    // Drops the previous row's fault, so a row is judged only by its own.
    ClearFaults();
    InjectFault(c.Injected);
    // Open rows use a separate handle, which leaves file_ open for the rows that follow.
    DosFile other;
    // Starts as success, so a row whose operation has no case below fails the comparison instead
    // of passing unnoticed.
    int got = 0;
    switch (c.Injected.Op) {
      case FileOp::kOpen:
        got = other.Open(path_);
        break;
      case FileOp::kWrite:
        got = file_.Write("x", 1);
        break;
      case FileOp::kSeek:
        got = file_.Seek(3);
        break;
      case FileOp::kLock:
        got = file_.Lock(0, 1);
        break;
      case FileOp::kCommit:
        got = file_.Commit();
        break;
      default:
        break;
    }
    EXPECT_EQ(got, c.Expected) << static_cast<int>(c.Injected.Op) << " errno " << c.Injected.Err;
  }
}

// Each EINTR fires once, so the retry goes through and the caller sees plain success. The read
// leaves the pointer at 4, so the write replaces bytes 4 to 7 and "89" survives.
TEST_F(FaultInjectionTest, InterruptedCallsAreRetriedTransparently) {
  for (FileOp op : {FileOp::kRead, FileOp::kWrite, FileOp::kLock, FileOp::kCommit}) {
    InjectFault({op, 1, EINTR});
  }
  char b[4];
  EXPECT_EQ(file_.Read(b, 4), kDosOk);
  EXPECT_EQ(std::string(b, 4), "0123");
  EXPECT_EQ(file_.Write("WXYZ", 4), kDosOk);
  EXPECT_EQ(file_.Lock(0, 1), kDosOk);
  EXPECT_EQ(file_.Commit(), kDosOk);
  EXPECT_EQ(ReadFileBytes(path_), "0123WXYZ89");
}

// Half of 8 is 4, so the read reports past-end although ten bytes were there. The half write is
// not undone: "abcd" stays on disk, followed by the old "456789".
TEST_F(FaultInjectionTest, ShortTransfersMoveHalfAndReportDosShortCodes) {
  Fault short_read{FileOp::kRead, 1, 0, true};
  InjectFault(short_read);
  char b[8];
  size_t got = 0;
  EXPECT_EQ(file_.Read(b, 8, &got), kDosReadPastEnd);
  EXPECT_EQ(got, 4u);
  Fault short_write{FileOp::kWrite, 1, 0, true};
  InjectFault(short_write);
  // The short read moved the pointer, so it is put back for the write to start at offset 0.
  ASSERT_EQ(file_.Seek(0), kDosOk);
  EXPECT_EQ(file_.Write("abcdefgh", 8), kDosDiskFull);
  EXPECT_EQ(ReadFileBytes(path_), "abcd456789");
}

TEST_F(FaultInjectionTest, RepeatingFaultKeepsFailingUntilCleared) {
  Fault f{FileOp::kWrite, 2, EIO};
  // With Repeat set, the call number is the first to fail rather than the only one.
  f.Repeat = true;
  InjectFault(f);
  EXPECT_EQ(file_.Write("a", 1), kDosOk);
  EXPECT_EQ(file_.Write("a", 1), kDosAccessDenied);
  EXPECT_EQ(file_.Write("a", 1), kDosAccessDenied);
  ClearFaults();
  EXPECT_EQ(file_.Write("a", 1), kDosOk);
}

TEST_F(FaultInjectionTest, CountsOperationsSoEachCanBeFailedInTurn) {
  // Joined with | rather than ||, so all four calls run even after one fails, and the result is
  // zero only if every code is.
  auto work = [&] {
    char b[2];
    return file_.Seek(0) | file_.Read(b, 2) | file_.Write("zz", 2) | file_.Commit();
  };
  // Counting starts after SetUp, and the tally of one each shows that a fault on call 1 is enough
  // to reach every operation in this work.
  StartCountingFileOps();
  ASSERT_EQ(work(), 0);
  EXPECT_EQ(FileOpCalls(FileOp::kSeek), 1u);
  EXPECT_EQ(FileOpCalls(FileOp::kRead), 1u);
  EXPECT_EQ(FileOpCalls(FileOp::kWrite), 1u);
  EXPECT_EQ(FileOpCalls(FileOp::kCommit), 1u);
  for (FileOp op : {FileOp::kSeek, FileOp::kRead, FileOp::kWrite, FileOp::kCommit}) {
    ClearFaults();
    InjectFault({op, 1, EIO});
    EXPECT_NE(work(), 0) << static_cast<int>(op);
  }
}

// Every call that reaches the host takes its turn at the fault table exactly
// once, and acts on a fault the same way: an errno (EIO when none was
// given) fails it before it touches the file, EINTR is retried, a short
// transfer halves what a call moves and lets a call that moves nothing go
// on whole.
TEST_F(FaultInjectionTest, EveryFileOperationChecksForItsFault) {
  const std::string fresh = dir_.File("FRESH.DAT");
  struct Row {
    const char* Name;
    FileOp Op;
    std::function<int()> Call;
    int ShortCode;  // what the call gives under a short transfer
  };
  // A call that says it succeeded must have done its work: an open leaves
  // the handle open, a seek moves the file pointer.
  auto opened = [](DosFile& f, int e) { return e == kDosOk && !f.is_open() ? -1 : e; };
  // AppendToFile has two rows because it takes a turn at both an open and a write. Truncate counts
  // as a write and Unlock as a lock, so faults on those operations reach them too.
  const Row rows[] = {
      {"Open", FileOp::kOpen,
       [&] {
         DosFile f;
         return opened(f, f.Open(path_));
       },
       kDosOk},
      {"Create", FileOp::kOpen,
       [&] {
         DosFile f;
         return opened(f, f.Create(fresh));
       },
       kDosOk},
      {"CreateNew", FileOp::kOpen,
       [&] {
         DosFile f;
         return opened(f, f.CreateNew(fresh));
       },
       kDosOk},
      {"AppendToFile's open", FileOp::kOpen, [&] { return AppendToFile(path_, "ab"); }, kDosOk},
      {"AppendToFile's write", FileOp::kWrite, [&] { return AppendToFile(path_, "ab"); },
       kDosDiskFull},
      {"Seek", FileOp::kSeek,
       [&] {
         int e = file_.Seek(3);
         return e == kDosOk && file_.Tell() != 3 ? -1 : e;
       },
       kDosOk},
      {"Read", FileOp::kRead,
       [&] {
         char b[4];
         return file_.Read(b, 4);
       },
       kDosReadPastEnd},
      {"Write", FileOp::kWrite, [&] { return file_.Write("WXYZ", 4); }, kDosDiskFull},
      {"Truncate", FileOp::kWrite, [&] { return file_.Truncate(4); }, kDosOk},
      {"Commit", FileOp::kCommit, [&] { return file_.Commit(); }, kDosOk},
      {"Lock", FileOp::kLock, [&] { return file_.Lock(0, 1); }, kDosOk},
      {"Unlock", FileOp::kLock, [&] { return file_.Unlock(0, 1); }, kDosOk},
  };
  // Puts back the file, the handle and a pointer of 0 before each run. The fresh name is removed
  // because CreateNew needs it absent.
  auto fresh_start = [&] {
    ClearFaults();
    file_.Close();
    std::remove(fresh.c_str());
    ASSERT_TRUE(WriteFileBytes(path_, "0123456789"));
    ASSERT_EQ(file_.Open(path_), kDosOk);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    fresh_start();
    // Starts after fresh_start, whose own Open would otherwise be counted in the open rows.
    StartCountingFileOps();
    EXPECT_EQ(row.Call(), kDosOk);
    EXPECT_EQ(FileOpCalls(row.Op), 1u);

    for (int err : {EIO, 0}) {
      fresh_start();
      InjectFault({row.Op, 1, err});
      EXPECT_EQ(row.Call(), kDosAccessDenied) << "errno " << err;
      // Checks that a failed call left neither a partial write nor a moved pointer behind.
      EXPECT_EQ(ReadFileBytes(path_), "0123456789");
      EXPECT_EQ(file_.Tell(), 0);
    }

    fresh_start();
    InjectFault({row.Op, 1, EINTR});
    EXPECT_EQ(row.Call(), kDosOk);

    fresh_start();
    // With the short flag set, errno 0 means a partial transfer, not the EIO failure of the loop
    // above. Appending "ab" then moves one byte and reports a full disk.
    InjectFault({row.Op, 1, 0, true});
    EXPECT_EQ(row.Call(), row.ShortCode);
  }
}

}  // namespace
}  // namespace owlgate::platform
