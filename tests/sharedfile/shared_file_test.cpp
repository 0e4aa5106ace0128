/*
 * Exercises a file of fixed-size records shared by several nodes: its geometry, the free list that
 * hands records out and takes them back, the nested header lock, and the waits, retries and exits
 * when a file call is refused. The tests build a file with MakeFile, work on it through
 * SharedFile, and use Inspect to see what really reached the disk. A competing node is played by
 * HoldLockInChild, whose process has to be killed or waited for with Reap. Cases that end the
 * process run in a child of their own and are judged by exit code and stderr.
 */
#include "sharedfile/shared_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/exit.h"
#include "platform/fault_injection.h"
#include "sharedfile/shared_file_lock.h"
#include "sharedfile/shared_file_test_support.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::LockCounter;
using testing::ReadFileBytes;
using testing::ScopedFakeClock;
using testing::ScopedLockCounter;
using testing::ScopedMultinode;
using testing::TempDir;

// Records are numbered from 1 and record n starts at kOffset + (n - 1) * kSize: record 1 at byte
// 24, record 2 at 56.
constexpr uint16_t kSize = 32;
constexpr int32_t kOffset = 24;

Bytes AsBytes(const std::string& s) {
  return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A record file with `records` records, record i filled with byte i.
std::string MakeFile(const TempDir& dir, int records, const char* name = "DATA.DAT") {
  // The records are appended as raw bytes after the header, past the allocator, so the free list
  // stays empty and the first AllocateRecord has to grow the file.
  const std::string path = dir.File(name);
  EXPECT_EQ(CreateSharedFile(path, kSize, kOffset), 0);
  std::string bytes = ReadFileBytes(path);
  for (int i = 1; i <= records; ++i) bytes += std::string(kSize, static_cast<char>(i));
  EXPECT_TRUE(testing::WriteFileBytes(path, bytes));
  return path;
}

// A file's state as its bytes show it, independent of any open SharedFile. Status is byte 0 of a
// record and Link the 32-bit number at bytes 2 to 5; for record 6 these are file offsets 184 and
// 186. The record number must lie in 1 to Records, as neither method checks it.
struct OnDisk {
  FileHeader Header;
  int32_t Records = 0;
  std::string Bytes;
  uint8_t Status(int32_t n) const { return static_cast<uint8_t>(Bytes[kOffset + (n - 1) * kSize]); }
  int32_t Link(int32_t n) const { return GetI32(AsBytes(Bytes), kOffset + (n - 1) * kSize + 2); }
};

// Needs a file of at least kOffset bytes. The division rounds down, so a partial record at the end
// would not be counted.
OnDisk Inspect(const std::string& path) {
  OnDisk d;
  d.Bytes = ReadFileBytes(path);
  d.Header = DecodeFileHeader(AsBytes(d.Bytes));
  d.Records = static_cast<int32_t>((d.Bytes.size() - kOffset) / kSize);
  return d;
}

TEST(SharedFileTest, OpenLoadsGeometryAndRefusesUnusableRecordSizes) {
  TempDir dir;
  const std::string path = MakeFile(dir, 3);
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  EXPECT_EQ(f.RecordSize, kSize);
  EXPECT_EQ(f.DataOffset, kOffset);
  EXPECT_EQ(RecordCount(f), 3);
  std::vector<uint8_t> rec(kSize);
  ReadRecord(f, 2, rec);
  EXPECT_EQ(rec, std::vector<uint8_t>(kSize, 2));
  CloseShared(f);
  EXPECT_FALSE(f.Open);

  // A buffer of 16 bytes cannot take 32-byte records; a size of 0 is no file.
  SharedFile small(path);
  EXPECT_FALSE(OpenShared(small, 16));
  EXPECT_FALSE(small.Open);
  ASSERT_EQ(CreateSharedFile(dir.File("ZERO.DAT"), 0, kOffset), 0);
  SharedFile zero(dir.File("ZERO.DAT"));
  EXPECT_FALSE(OpenShared(zero));
  SharedFile missing(dir.File("NONE.DAT"));
  EXPECT_FALSE(OpenShared(missing));
}

TEST(SharedFileTest, AllocateFromEmptyListGrowsBySixteenChainedRecords) {
  TempDir dir;
  const std::string path = MakeFile(dir, 5);
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  // Peeking changes nothing: with an empty free list it names the record after the last one, 5 +
  // 1, and the allocation that follows must return that same number.
  EXPECT_EQ(PeekNextRecord(f), 6);
  EXPECT_EQ(AllocateRecord(f), 6);
  // Growth added records 6 to 21. Record 6 went to the caller, so the list runs 7, 8 and on to 21,
  // whose link of 0 ends it.
  OnDisk d = Inspect(path);
  EXPECT_EQ(d.Records, 5 + 16);
  EXPECT_EQ(d.Header.FreeHead, 7);
  EXPECT_EQ(d.Status(6), kRecordStatusFree);  // keeps its mark until the owner writes it
  for (int32_t n = 7; n <= 20; ++n) {
    EXPECT_EQ(d.Status(n), kRecordStatusFree) << n;
    EXPECT_EQ(d.Link(n), n + 1) << n;
  }
  EXPECT_EQ(d.Link(21), 0);
  // The old records hold only the fill bytes 1 to 5, so finding no other byte there shows that
  // growth left them alone.
  EXPECT_EQ(std::string(d.Bytes, kOffset, 5 * kSize).find_first_not_of(std::string("\1\2\3\4\5")),
            std::string::npos);

  // Taking the free records one by one; the last one regrows at once.
  for (int32_t n = 7; n <= 21; ++n) {
    EXPECT_EQ(PeekNextRecord(f), n);
    EXPECT_EQ(AllocateRecord(f), n);
    // A record taken from the list is marked in use at once, unlike record 6, which came straight
    // from growth.
    EXPECT_EQ(Inspect(path).Status(n), kRecordStatusInUse);
  }
  // Taking 21 emptied the list, so the same call added 16 more: 21 + 16 = 37 records, with 22 as
  // the new head.
  d = Inspect(path);
  EXPECT_EQ(d.Records, 37);
  EXPECT_EQ(d.Header.FreeHead, 22);
  CloseShared(f);
}

TEST(SharedFileTest, FreedRecordsAreReusedLastFreedFirst) {
  TempDir dir;
  const std::string path = MakeFile(dir, 4);
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  FreeRecord(f, 2);
  FreeRecord(f, 4);
  // Each freed record links to the previous head: 2 was freed into an empty list and got 0, then 4
  // got 2 and became the head.
  OnDisk d = Inspect(path);
  EXPECT_EQ(d.Header.FreeHead, 4);
  EXPECT_EQ(d.Status(4), kRecordStatusFree);
  EXPECT_EQ(d.Link(4), 2);
  EXPECT_EQ(d.Link(2), 0);
  // Freeing rewrites bytes 0 and 2..5 only.
  EXPECT_EQ(d.Bytes[kOffset + 3 * kSize + 1], 4);
  // Record 4 starts at 24 + 3 * 32 = 120, so the two offsets checked are 121, between status and
  // link, and 126, just after the link. Both must keep the fill byte 4.
  EXPECT_EQ(d.Bytes[kOffset + 3 * kSize + 6], 4);

  EXPECT_EQ(PeekNextRecord(f), 4);
  EXPECT_EQ(AllocateRecord(f), 4);
  EXPECT_EQ(AllocateRecord(f), 2);  // the list ran dry: it grows now
  // Growth appended records 5 to 20 and all of them are free, because the caller was given the
  // recycled record 2.
  d = Inspect(path);
  EXPECT_EQ(d.Records, 4 + 16);
  EXPECT_EQ(d.Header.FreeHead, 5);
  EXPECT_EQ(AllocateRecord(f), 5);
  CloseShared(f);
}

TEST(SharedFileTest, FreeLinksOutsideTheFileAreNotFollowed) {
  TempDir dir;
  const std::string path = MakeFile(dir, 3);
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  FileHeader h = f.Header();
  h.FreeHead = 999;  // damage: past the end
  f.SetHeader(h);
  WriteFileHeader(f);
  // A head of 999 in a file of 3 records counts as an empty list, so the next record is 3 + 1 and
  // the allocation grows the file instead of reaching past its end.
  EXPECT_EQ(PeekNextRecord(f), 4);
  EXPECT_EQ(AllocateRecord(f), 4);
  EXPECT_EQ(Inspect(path).Header.FreeHead, 5);

  // A free record whose link points outside: taking it ends the list.
  FreeRecord(f, 2);
  std::array<uint8_t, kRecordPrefixSize> p{};
  ReadPrefix(f, 2, p);
  // Only the link is replaced; record 2 itself is still a valid head, so it can be handed out
  // before the bad link matters.
  PutI32(p, kPrefixNextFreeOffset, -7);
  WritePrefix(f, 2, p);
  EXPECT_EQ(AllocateRecord(f), 2);
  const OnDisk d = Inspect(path);
  // A head within the file shows that -7 was not carried over into the header.
  EXPECT_GE(d.Header.FreeHead, 1);
  EXPECT_LE(d.Header.FreeHead, d.Records);
  CloseShared(f);
}

TEST(SharedFileTest, NestedHeaderLocksIssueOneLockAndOneUnlock) {
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  ScopedMultinode multinode;
  ScopedLockCounter counter;
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));  // reads the header under one lock/unlock
  // Opening has already made lock calls, so the counts start again here.
  LockCounter::locks = LockCounter::unlocks = 0;
  EXPECT_TRUE(LockHeader(f));
  EXPECT_TRUE(LockHeader(f));
  EXPECT_TRUE(LockHeader(f));
  ReadFileHeader(f);  // nested: no lock call of its own
  EXPECT_EQ(f.LockDepth, 3);
  UnlockHeader(f);
  UnlockHeader(f);
  // Two of the three holds are given back, which leaves depth 1; only the step to 0 may release
  // the region.
  EXPECT_EQ(LockCounter::unlocks, 0);
  UnlockHeader(f);
  UnlockHeader(f);  // already at 0: nothing
  EXPECT_EQ(LockCounter::locks, 1);
  EXPECT_EQ(LockCounter::unlocks, 1);

  // Closing with depth 3 unlocks once, and the lock is really gone.
  ASSERT_TRUE(LockHeader(f));
  ASSERT_TRUE(LockHeader(f));
  ASSERT_TRUE(LockHeader(f));
  CloseShared(f);
  EXPECT_EQ(LockCounter::locks, 2);
  EXPECT_EQ(LockCounter::unlocks, 2);
  EXPECT_EQ(f.LockDepth, 0);
  platform::DosFile other;
  ASSERT_EQ(other.Open(path), 0);
  // This handle competes with f's even within one process, so its success shows that the region
  // was released and not just that the depth was reset.
  EXPECT_EQ(other.Lock(0, kFileHeaderSize), 0);
}

TEST(SharedFileTest, SingleNodeMakesNoLockCalls) {
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  ScopedMultinode single(false);
  ScopedLockCounter counter;
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  EXPECT_TRUE(LockHeader(f));
  // Opening, an explicit lock and a growing allocation all run before the counters are checked, so
  // the zero covers each of them.
  EXPECT_EQ(AllocateRecord(f), 2);
  UnlockHeader(f);
  CloseShared(f);
  EXPECT_EQ(LockCounter::locks + LockCounter::unlocks, 0);
}

// Holds the header lock of `path` in a child process until `release_after_ms`
// passed (or, with -1, until killed). Returns the child's pid once it holds
// the lock.
pid_t HoldLockInChild(const std::string& path, int release_after_ms) {
  // The pipe carries one byte from child to parent once the lock is held, so a caller never races
  // the child for it.
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    platform::DosFile file;
    // The child leaves with _exit, so it neither runs the parent's exit handlers nor flushes stdio
    // buffers copied by the fork.
    if (file.Open(path) != 0 || file.Lock(0, kFileHeaderSize) != 0) _exit(3);
    const char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(4);
    if (release_after_ms < 0) {
      // pause returns after a handled signal, hence the loop.
      for (;;) pause();
    }
    usleep(static_cast<useconds_t>(release_after_ms) * 1000);
    _exit(0);  // the lock goes with the handle
  }
  // Has to come before the read: while the parent keeps its own copy of the write end, a child
  // that dies early would leave the read blocked. With it closed, the read returns 0 and the
  // expectation fails.
  close(ready[1]);
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  return pid;
}

// Waits for the child to end, so its handles are closed and its lock is gone on return. A child
// killed by a signal has no exit code and gives -1.
int Reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SharedFileTest, HeaderLockHeldByAnotherProcessIsWaitedOut) {
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  ScopedMultinode multinode;
  ScopedLockCounter counter;
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  LockCounter::locks = 0;
  const pid_t holder = HoldLockInChild(path, 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(LockHeader(f));  // real clock: 9 ticks are about half a second
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(Reap(holder), 0);
  // The holder lets go after 300 ms, less than one wait of 9 ticks: the first attempt is refused
  // and the second normally succeeds. A third is allowed for a slow release.
  EXPECT_GE(LockCounter::locks, 2);
  EXPECT_LE(LockCounter::locks, 3);
  EXPECT_GE(waited, 9 / platform::kTicksPerSecond);  // a wait is never shorter than asked
  UnlockHeader(f);
  CloseShared(f);
}

TEST(SharedFileTest, LockGivenUpAfterFortySixAttemptsSkipsTheOperation) {
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  const auto before = f.HeaderBytes;
  // Change the free head on disk behind f's back.
  std::string bytes = ReadFileBytes(path);
  // Disk and memory now differ, so a header read that went ahead without the lock would show up in
  // f.HeaderBytes.
  bytes[8] = 1;
  ASSERT_TRUE(testing::WriteFileBytes(path, bytes));

  ScopedMultinode multinode;
  ScopedLockCounter counter;
  ScopedFakeClock clock;
  // The fake clock lets the waits pass at once, so a holder with a timed release could outlast
  // them or not by chance; this one stays until killed.
  const pid_t holder = HoldLockInChild(path, -1);
  ::testing::internal::CaptureStderr();
  ReadFileHeader(f);
  const std::string err = ::testing::internal::GetCapturedStderr();
  kill(holder, SIGKILL);
  Reap(holder);
  // One attempt at the start and one after each of the 45 waits.
  EXPECT_EQ(LockCounter::locks, 46);
  EXPECT_EQ(err, "LOCK Error 33 on file " + path + "\nWaited 22 seconds (46 attempts) for " +
                     "another node's lock on " + path +
                     " and gave up; OWLGATE_LOCK_SECONDS sets how long a node waits\n");
  EXPECT_EQ(f.HeaderBytes, before);  // not read
  EXPECT_EQ(f.LockDepth, 0);
  // 45 waits of 9 ticks, each slept in one go.
  EXPECT_EQ(clock->sleeps(), 45);
  EXPECT_EQ(clock->Ticks(), 45u * 9u);
  EXPECT_EQ(clock->yields(), 0);
  CloseShared(f);
}

// The sysop sets how long a node waits for another node's lock; the
// waits stay 9 ticks apart, and a node that gives up says which file and
// how long it waited. A value the door cannot use is named and the BBS's
// own 46 attempts are kept.
TEST(SharedFileTest, LockPatienceFollowsTheSysopsSetting) {
  // Attempts are the waits of 9 ticks needed to cover the seconds, rounded up, plus the first try.
  // At about 18.2 ticks a second, 5 seconds are 91 ticks or 10.1 waits, so 11 waits and 12
  // attempts. A setting of 0 tries once and never waits; 3600 is the largest value accepted.
  struct Case {
    std::optional<std::string> Seconds;
    int Attempts;
    int WaitedSeconds;
    bool Warned;
  } cases[] = {
      {std::nullopt, 46, 22, false}, {"", 46, 22, false},      {"0", 1, 0, false},
      {"5", 12, 5, false},           {"120", 244, 120, false}, {"3600", 7284, 3600, false},
      {"3601", 46, 22, true},        {"-1", 46, 22, true},     {"ten", 46, 22, true},
  };
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  ScopedMultinode multinode;
  const pid_t holder = HoldLockInChild(path, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Seconds.value_or("unset"));
    // The variable must be in place before InitSharedFileLayer, which turns it into the number of
    // attempts and prints the warning.
    const testing::ScopedEnv env("OWLGATE_LOCK_SECONDS", c.Seconds);
    ::testing::internal::CaptureStderr();
    InitSharedFileLayer();
    const std::string start_err = ::testing::internal::GetCapturedStderr();
    // Lock calls are made only in multinode mode, so it is set after the layer's initialisation
    // instead of relying on the guard above.
    SetMultinode(true);
    EXPECT_EQ(LockAttempts(), c.Attempts);
    EXPECT_EQ(start_err.find("OWLGATE_LOCK_SECONDS must be 0 to 3600") != std::string::npos,
              c.Warned)
        << start_err;
    ScopedLockCounter counter;
    ScopedFakeClock clock;
    SharedFile f(path);
    // Opened by hand, because OpenShared reads the header under the lock and would be refused by
    // the holder. This way the counter sees the attempts of LockHeader alone.
    ASSERT_TRUE(f.File.Open(path) == 0);
    f.Open = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LockHeader(f));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(LockCounter::locks, c.Attempts);
    // No wait follows the last attempt: 12 attempts make 11 * 9 = 99 ticks.
    EXPECT_EQ(clock->Ticks(), static_cast<uint32_t>(c.Attempts - 1) * 9u);
    EXPECT_NE(err.find("LOCK Error 33 on file " + path + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Waited " + std::to_string(c.WaitedSeconds) + " seconds (" +
                       std::to_string(c.Attempts) + " attempts) for another node's lock on " +
                       path + " and gave up"),
              std::string::npos)
        << err;
    CloseShared(f);
  }
  kill(holder, SIGKILL);
  Reap(holder);
  // The number of attempts is process-wide, so the layer is set up once more with the variable
  // unset, or the last case's setting would reach later tests.
  const testing::ScopedEnv unset("OWLGATE_LOCK_SECONDS", std::nullopt);
  InitSharedFileLayer();
}

TEST(SharedFileTest, OpenIsRefusedWhenTheHeaderCannotBeRead) {
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  SharedFile f(dir.File("OTHER.DAT"));
  MakeFile(dir, 1, "OTHER.DAT");
  ASSERT_TRUE(OpenShared(f));  // f.HeaderBytes now holds a valid geometry
  CloseShared(f);
  // The object still carries the other file's usable geometry. Opening must fail because this
  // header could not be read, and not pass on the strength of the old bytes.
  f.Path = path;
  ScopedMultinode multinode;
  ScopedFakeClock clock;
  const pid_t holder = HoldLockInChild(path, -1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenShared(f));
  ::testing::internal::GetCapturedStderr();
  kill(holder, SIGKILL);
  Reap(holder);
  EXPECT_FALSE(f.Open);
}

// ForcedLock is installed by address and has no parameter for the wanted code, so the code reaches
// it through this global.
int g_forced_lock_code = 0;
platform::DosStatus ForcedLock(RegionLock, platform::DosFile&, uint32_t, uint32_t) {
  return g_forced_lock_code;
}

TEST(SharedFileTest, FatalLockErrorsStopWithExitCodeTwo) {
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {1, "\nShare not detected.  Load SHARE.EXE or equivalent.\n"},
      {6, "\nInvalid file handle\n"},
      {36, "\nSHARE buffer overflow\n"},
  };
  for (const auto& c : cases) {
    auto outcome = testing::RunInChild([&] {
      SharedFile f(path);
      // The file is opened before the forced call is installed, so the only lock refused is the
      // one below. Exit code 9 tells a failed setup from the expected 2, and 0 would mean that
      // LockHeader returned.
      if (!OpenShared(f)) return 9;
      g_forced_lock_code = c.Code;
      SetRegionLockCall(&ForcedLock);
      SetMultinode(true);
      (void)LockHeader(f);  // a refused lock ends the process: exit code 2
      return 0;
    });
    EXPECT_TRUE(outcome.Exited) << c.Code;
    EXPECT_EQ(outcome.ExitCode, 2) << c.Code;
    EXPECT_EQ(outcome.Err, c.Text) << c.Code;
  }
}

TEST(SharedFileTest, PersistentReadErrorIsReportedAndStopsThroughExitHooks) {
  TempDir dir;
  const std::string path = MakeFile(dir, 2);
  auto outcome = testing::RunInChild([&] {
    platform::AddExitHook([] { fputs("hook ran\n", stderr); });
    SharedFile f(path);
    if (!OpenShared(f)) return 9;
    std::vector<uint8_t> rec(kSize);
    // Two records end at 24 + 2 * 32 = 88, exactly where record 3 would start, so there is nothing
    // to read. The expected text also fixes the order: the error is reported before the exit hooks
    // run.
    ReadRecord(f, 3, rec);  // past the end, even after a size check
    return 0;
  });
  EXPECT_EQ(outcome.ExitCode, 2);
  EXPECT_EQ(outcome.Err, "READ Error 100 on file " + path + "\nhook ran\n");
}

TEST(SharedFileTest, SharingConflictIsRetriedUntilItClears) {
  TempDir dir;
  const std::string path = MakeFile(dir, 2);
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  ScopedFakeClock clock;
  // Another node's lock refuses the first six reads (about 3 seconds).
  for (uint64_t nth = 1; nth <= 6; ++nth) {
    // Six separate one-time faults, one for each of the first six reads; the seventh goes through
    // and brings the record.
    platform::InjectFault({platform::FileOp::kRead, nth, EACCES, false, false});
  }
  std::vector<uint8_t> rec(kSize);
  ReadRecord(f, 2, rec);
  platform::ClearFaults();
  EXPECT_EQ(rec, std::vector<uint8_t>(kSize, 2));
  // One wait of 9 ticks after each refusal, slept in one go: no busy loop.
  EXPECT_EQ(clock->sleeps(), 6);
  EXPECT_EQ(clock->Ticks(), 6u * 9u);
  EXPECT_EQ(clock->yields(), 0);
  CloseShared(f);
}

TEST(SharedFileTest, SharingConflictGivesUpAfter121Attempts) {
  TempDir dir;
  const std::string path = MakeFile(dir, 2);
  auto outcome = testing::RunInChild([&] {
    SharedFile f(path);
    if (!OpenShared(f)) return 9;
    ScopedFakeClock clock;
    platform::StartCountingFileOps();
    // The last field makes the fault persist from the first write on, so no retry can succeed.
    platform::InjectFault({platform::FileOp::kWrite, 1, EACCES, false, true});
    std::vector<uint8_t> rec(kSize, 7);
    // WriteRecord does not return once it gives up, so the count has to be printed from an exit
    // hook.
    platform::AddExitHook([] {
      fprintf(stderr, "writes %llu\n",
              static_cast<unsigned long long>(platform::FileOpCalls(platform::FileOp::kWrite)));
    });
    WriteRecord(f, 1, rec);
    return 0;
  });
  EXPECT_EQ(outcome.ExitCode, 2);
  EXPECT_EQ(outcome.Err, "WRITE Error 5 on file " + path + "\nwrites 121\n");
}

TEST(SharedFileTest, ReadAfterAnotherProcessGrewTheFileSucceeds) {
  TempDir dir;
  const std::string path = MakeFile(dir, 1);
  SharedFile f(path);
  ASSERT_TRUE(OpenShared(f));
  // The other process appends record 2 while f stays open, so f must find a record that did not
  // exist when it was opened.
  auto grow = testing::RunInChild([&] {
    SharedFile other(path);
    if (!OpenShared(other)) return 9;
    std::vector<uint8_t> rec(kSize, 0x42);
    WriteRecord(other, 2, rec);
    CloseShared(other);
    return 0;
  });
  ASSERT_EQ(grow.ExitCode, 0);
  std::vector<uint8_t> rec(kSize);
  ReadRecord(f, 2, rec);
  EXPECT_EQ(rec, std::vector<uint8_t>(kSize, 0x42));

  // A first short read (a stale end of file) is retried once after the size
  // synchronisation.
  platform::InjectFault({platform::FileOp::kRead, 1, 0, true, false});
  // Cleared so that the 0x42 bytes checked below can only come from the retried read, not from the
  // earlier one.
  std::fill(rec.begin(), rec.end(), 0);
  ReadRecord(f, 2, rec);
  platform::ClearFaults();
  EXPECT_EQ(rec, std::vector<uint8_t>(kSize, 0x42));
  CloseShared(f);
}

}  // namespace
}  // namespace owlgate
