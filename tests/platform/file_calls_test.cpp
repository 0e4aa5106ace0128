// The host-call tally, the one-call open of a name that exists as written,
// and a handle the host gives up (ESTALE, EBADFD).
#include "platform/file_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ReadFileBytes;
using owlgate::testing::ScopedChdir;
using owlgate::testing::ScopedEnv;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

class FileCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(WriteFileBytes(dir_.File("DATA/USER.SL2"), "0123456789"));
    ASSERT_TRUE(WriteFileBytes(dir_.File("msgs/general.hdr"), "abcdefghij"));
  }
  void TearDown() override { ClearFaults(); }

  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  ScopedEnv drive_c_{"OWLGATE_DRIVE_C", dir_.path()};
};

TEST_F(FileCallsTest, TallyCountsEachHostCallByKind) {
  const HostCallTally before = HostFileCalls();
  DosFile f;
  ASSERT_EQ(f.Open("DATA\\USER.SL2"), kDosOk);
  char buf[4];
  ASSERT_EQ(f.Seek(2), kDosOk);  // the file pointer is the door's own: no call
  ASSERT_EQ(f.Read(buf, 4), kDosOk);
  ASSERT_EQ(f.Write("WXYZ", 4), kDosOk);
  int64_t size = 0;
  ASSERT_EQ(f.Size(size), kDosOk);
  ASSERT_EQ(f.Lock(0, 12), kDosOk);
  ASSERT_EQ(f.Unlock(0, 12), kDosOk);
  ASSERT_EQ(f.Commit(), kDosOk);
  f.Close();
  const HostCallTally d = HostFileCalls().Since(before);
  EXPECT_EQ(d[HostCall::kOpen], 1u);
  EXPECT_EQ(d[HostCall::kRead], 1u);
  EXPECT_EQ(d[HostCall::kWrite], 1u);
  EXPECT_EQ(d[HostCall::kStat], 1u);
  EXPECT_EQ(d[HostCall::kLock], 2u);
  EXPECT_EQ(d[HostCall::kSync], 1u);
  EXPECT_EQ(d[HostCall::kClose], 1u);
  EXPECT_EQ(d.Total(), 8u) << d.Describe();
  EXPECT_EQ(d.Describe(), "8 calls: 1 open, 1 close, 1 read, 1 write, 1 stat, 2 lock, 1 sync");
}

// A name whose every component exists in the case written is opened with
// the one open call; any other spelling still finds the file, through the
// lookups, and at a higher price.
TEST_F(FileCallsTest, OpenCostsOneCallWhenTheNameExistsAsWritten) {
  const std::string root = dir_.path();
  struct Case {
    const char* Dos;
    const char* Content;
    bool OneCall;
  } cases[] = {
      {"DATA\\USER.SL2", "0123456789", true},
      {"DATA/USER.SL2", "0123456789", true},
      {"C:\\DATA\\USER.SL2", "0123456789", true},
      {"msgs\\general.hdr", "abcdefghij", true},
      {"MSGS\\GENERAL.HDR", "abcdefghij", false},
      {"data\\user.sl2", "0123456789", false},
      {"DATA\\..\\DATA\\USER.SL2", "0123456789", false},
      {"C:DATA\\USER.SL2", "0123456789", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dos);
    const HostCallTally before = HostFileCalls();
    DosFile f;
    ASSERT_EQ(f.Open(c.Dos), kDosOk);
    const HostCallTally d = HostFileCalls().Since(before);
    if (c.OneCall) {
      EXPECT_EQ(d.Total(), 1u) << d.Describe();
    } else {
      EXPECT_GT(d.Total(), 1u) << d.Describe();
    }
    char buf[10];
    ASSERT_EQ(f.Read(buf, 10), kDosOk);
    EXPECT_EQ(std::string(buf, 10), c.Content);
  }
  // Missing and refused names keep their codes.
  DosFile f;
  EXPECT_EQ(f.Open("DATA\\NOPE.SL2"), kDosFileNotFound);
  EXPECT_EQ(f.Open("NODIR\\USER.SL2"), kDosPathNotFound);
  EXPECT_EQ(f.Open("DATA"), kDosAccessDenied);
}

TEST(LiteralDosPathTest, TakesTheNameAsWrittenOrDeclines) {
  const ScopedEnv drive_c("OWLGATE_DRIVE_C", "/srv/dos/c/");
  const ScopedEnv drive_d("OWLGATE_DRIVE_D", std::nullopt);
  struct Case {
    const char* Dos;
    const char* Host;  // nullptr: declined
  } cases[] = {
      {"MSGS\\GENERAL.HDR", "MSGS/GENERAL.HDR"},
      {"msgs//general.hdr", "msgs/general.hdr"},
      {"\\SL\\DATA\\USER.SL2", "/SL/DATA/USER.SL2"},
      {"C:\\SL\\DATA\\USER.SL2", "/srv/dos/c/SL/DATA/USER.SL2"},
      {"c:/SL/./USER.SL2", "/srv/dos/c/SL/./USER.SL2"},
      {"D:\\USER.SL2", nullptr},
      {"C:USER.SL2", nullptr},
      {"SL\\..\\USER.SL2", nullptr},
      {"SL\\DATA\\", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string host = "unchanged";
    EXPECT_EQ(LiteralDosPath(c.Dos, host), c.Host != nullptr) << c.Dos;
    if (c.Host != nullptr) {
      EXPECT_EQ(host, c.Host) << c.Dos;
    }
  }
  std::string host;
  EXPECT_FALSE(LiteralDosPath(std::string_view("A\0B", 3), host));
}

// Once the host says a descriptor is stale or in a bad state, the handle
// is done: the failing call and every later one give 6, no later call
// reaches the host, nothing more is written, and an unlock (the lock went
// with the handle) succeeds without a call. Reopening gives a sound handle.
TEST_F(FileCallsTest, AHandleTheHostGaveUpIsNeverUsedAgain) {
  struct Case {
    const char* Name;
    FileOp Op;
    int Err;
  } cases[] = {
      {"stale read", FileOp::kRead, ESTALE},     {"bad-state read", FileOp::kRead, EBADFD},
      {"stale write", FileOp::kWrite, ESTALE},   {"bad-state lock", FileOp::kLock, EBADFD},
      {"stale commit", FileOp::kCommit, ESTALE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearFaults();
    ASSERT_TRUE(WriteFileBytes(dir_.File("DATA/USER.SL2"), "0123456789"));
    DosFile f;
    ASSERT_EQ(f.Open("DATA\\USER.SL2"), kDosOk);
    InjectFault({c.Op, 1, c.Err});
    char buf[4];
    int first = kDosOk;
    switch (c.Op) {
      case FileOp::kRead:
        first = f.Read(buf, 4);
        break;
      case FileOp::kWrite:
        first = f.Write("WXYZ", 4);
        break;
      case FileOp::kLock:
        first = f.Lock(0, 12);
        break;
      default:
        first = f.Commit();
        break;
    }
    EXPECT_EQ(first, kDosInvalidHandle);
    EXPECT_TRUE(f.lost());
    ClearFaults();

    const HostCallTally before = HostFileCalls();
    int64_t size = -1;
    EXPECT_EQ(f.Write("WXYZ", 4), kDosInvalidHandle);
    EXPECT_EQ(f.Read(buf, 4), kDosInvalidHandle);
    EXPECT_EQ(f.Size(size), kDosInvalidHandle);
    EXPECT_EQ(f.Truncate(0), kDosInvalidHandle);
    EXPECT_EQ(f.Commit(), kDosInvalidHandle);
    EXPECT_EQ(f.Lock(0, 12), kDosInvalidHandle);
    EXPECT_EQ(f.Unlock(0, 12), kDosOk);
    EXPECT_EQ(HostFileCalls().Since(before).Total(), 0u);
    EXPECT_EQ(ReadFileBytes(dir_.File("DATA/USER.SL2")), "0123456789");

    ASSERT_EQ(f.Open("DATA\\USER.SL2"), kDosOk);
    EXPECT_FALSE(f.lost());
    EXPECT_EQ(f.Read(buf, 4), kDosOk);
  }
  // Other errors leave the handle in use.
  DosFile f;
  ASSERT_EQ(f.Open("DATA\\USER.SL2"), kDosOk);
  InjectFault({FileOp::kRead, 1, EIO});
  char buf[4];
  EXPECT_EQ(f.Read(buf, 4), kDosAccessDenied);
  EXPECT_FALSE(f.lost());
  EXPECT_EQ(f.Read(buf, 4), kDosOk);
}

}  // namespace
}  // namespace owlgate::platform
