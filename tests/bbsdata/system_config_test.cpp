/*
 * Exercises the loading of CONFIG.SL2, NODES.SL2 and USER.SL2 with real files in a temporary
 * directory, from the byte layout of a record to the operator's message for an unusable config. A
 * test that opens the BBS sets the current directory, and SLBBS where it matters, before calling
 * OpenBbsFiles, because the search for CONFIG.SL2 depends on both. The result is read back through
 * free functions such as BbsDirectory, Multinode and NodeBuffer, whose state outlives a single
 * call. The fixture therefore initialises that state before each test and closes the files
 * afterwards.
 */
#include "bbsdata/system_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbsdata/user_file.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "support/test_clocks.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::ReadFileBytes;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::ScopedFakeClock;
using testing::TempDir;
using testing::WriteFileBytes;

// Counts the entries of /proc/self/fd, so it needs a Linux host. The directory iterator's own
// descriptor is among them, which makes only the difference between two calls meaningful.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The node count comes before the node number in the arguments: (dir, 4, 3) is node 3 of 4.
// Version 210 is above the minimum of 200, so the config loads unless a test lowers it.
SystemConfig SampleConfig(const std::string& data_dir, uint16_t nodes, uint16_t node) {
  SystemConfig c;
  c.NodeNumber = node;
  c.NodeCount = nodes;
  c.Version = 210;
  c.DataDirectory = data_dir;
  c.CallerRecord = 2;
  c.ConnectRateIndex = 9;
  c.MinutesLeft = 45;
  c.ComPort = 1;
  c.TimingMethod = 1;
  c.Raw[5000] = 0x5A;  // a byte the door does not read survives a round trip
  return c;
}

class SystemConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSystemConfigLayer();
    data_ = dir_.path() + "/data/";
    // A single 128-byte record of 'n', enough for node 0 of a one-node config; tests that need
    // other nodes write their own table.
    ASSERT_TRUE(WriteFileBytes(data_ + "NODES.SL2", std::string(128, 'n')));
  }
  void TearDown() override {
    CloseBbsFiles();
    CloseUserFile();
    // Opening a config with several nodes turns this flag on; left on, it would carry over into
    // the next test.
    SetMultinode(false);
  }
  void WriteConfig(const std::string& dir, const SystemConfig& c) {
    // Writing the empty file first makes sure the directory is there before the config goes into
    // it.
    ASSERT_TRUE(WriteFileBytes(dir + "/.keep", ""));
    ASSERT_EQ(WriteSystemConfigFile(dir + "/CONFIG.SL2", c), 0);
  }

  TempDir dir_;
  std::string data_;
};

TEST_F(SystemConfigTest, RecordRoundTripsEveryFieldAtItsOffset) {
  SystemConfig c = SampleConfig("C:\\SL\\DATA\\", 4, 3);
  c.RemoteFlagA = 1;
  c.RemoteFlagB = 2;
  c.CallerAnsi = 1;
  c.LinkParameter = 0x1234;
  c.LinkOption = 7;
  c.FixedRateCode = 8;
  c.DirectVideo = 1;
  std::vector<uint8_t> r(kSystemConfigSize);
  EncodeSystemConfig(c, r);
  // The two numbers are adjacent 16-bit fields, node first and count second; using 3 and 4 exposes
  // a swap of the offsets.
  EXPECT_EQ(GetU16(r, 57), 3);
  EXPECT_EQ(GetU16(r, 59), 4);
  EXPECT_EQ(GetU16(r, 61), 210);
  EXPECT_EQ(GetShortString(r, 155, 255), "C:\\SL\\DATA\\");
  EXPECT_EQ(GetI32(r, 616), 2);
  EXPECT_EQ(r[691], 9);
  EXPECT_EQ(GetU16(r, 695), 45);
  EXPECT_EQ(GetU16(r, 803), 0x1234);
  EXPECT_EQ(r[816], 1);
  const SystemConfig d = DecodeSystemConfig(r);
  EXPECT_EQ(d.DataDirectory, c.DataDirectory);
  EXPECT_EQ(d.RemoteFlagB, 2);
  EXPECT_EQ(d.LinkOption, 7);
  EXPECT_EQ(d.FixedRateCode, 8);
  EXPECT_EQ(d.DirectVideo, 1);
  // Decoding keeps the complete record in Raw, so this also covers the bytes that have no field of
  // their own.
  EXPECT_EQ(d.Raw, std::vector<uint8_t>(r.begin(), r.end()));
}

// An empty path stays empty, since a lone backslash would mean the root. A bare "C:" also stays as
// it is, because in DOS it means the current directory of that drive and "C:\" means its root.
TEST_F(SystemConfigTest, TrailingBackslashRule) {
  EXPECT_EQ(AddTrailingBackslash(""), "");
  EXPECT_EQ(AddTrailingBackslash("C:"), "C:");
  EXPECT_EQ(AddTrailingBackslash("C:\\SL\\"), "C:\\SL\\");
  EXPECT_EQ(AddTrailingBackslash("C:\\SL"), "C:\\SL\\");
}

TEST_F(SystemConfigTest, ConfigInTheCurrentDirectoryWinsOverSlbbs) {
  WriteConfig(dir_.path(), SampleConfig(data_, 1, 0));
  // SLBBS names a directory whose CONFIG.SL2 would fail the version check.
  SystemConfig old = SampleConfig(data_, 1, 0);
  old.Version = 150;
  WriteConfig(dir_.path() + "/other", old);
  ScopedChdir cwd(dir_.path());
  ScopedEnv slbbs("SLBBS", dir_.path() + "/other");
  ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig | kBbsPartNodes));
  // An empty directory stands for the current one; had SLBBS been used, its path would be here.
  EXPECT_EQ(BbsDirectory(), "");
  EXPECT_EQ(BbsConfig().Version, 210);
  EXPECT_EQ(DataDirectory(), data_);
  EXPECT_FALSE(Multinode());  // one node: no region locks
  EXPECT_EQ(NodeBuffer()[0], 'n');
}

// The timing-method byte chose one of DOS's clocks for waits; the host has
// one clock, and no value may make a retry loop run through its attempts
// without waiting (another node's lock would then be given up at once).
TEST_F(SystemConfigTest, EveryTimingMethodByteWaitsBetweenLockAttempts) {
  const std::string shared = dir_.File("SHARED.DAT");
  ASSERT_TRUE(WriteFileBytes(shared, std::string(12, '\0')));
  // Two handles on one file play two nodes. The test relies on a lock taken through one handle
  // being refused to the other, although both belong to the same process.
  platform::DosFile holder;
  platform::DosFile waiter;
  ASSERT_EQ(holder.Open(shared), 0);
  ASSERT_EQ(waiter.Open(shared), 0);
  ASSERT_EQ(holder.Lock(0, 12), 0);  // another node holds the header
  ScopedChdir cwd(dir_.path());
  for (int method : {0, 1, 2, 3, 99, 255}) {
    // Two nodes, because the multinode flag must be on for region locks to be taken at all.
    SystemConfig c = SampleConfig(data_, 2, 1);
    c.TimingMethod = static_cast<uint8_t>(method);
    WriteConfig(dir_.path(), c);
    ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig)) << method;
    ASSERT_TRUE(Multinode()) << method;
    // A new fake clock for each method starts the sleep and tick counts at zero and lets the waits
    // pass without real delay.
    ScopedFakeClock clock;
    EXPECT_EQ(LockRegion(RegionLock::kLock, waiter, 0, 12), platform::kDosLockViolation) << method;
    EXPECT_EQ(clock->sleeps(), 45) << method;  // 9 ticks between each of the 46 attempts
    // 46 attempts have 45 gaps, and 45 gaps of 9 ticks make 405 ticks; a method that skipped the
    // wait would leave the clock behind.
    EXPECT_EQ(clock->Ticks(), 45u * 9u) << method;
    CloseBbsFiles();
  }
}

TEST_F(SystemConfigTest, SlbbsGetsItsBackslashAndNodesFallBackToIt) {
  const std::string sl = dir_.path() + "/sl";
  // DataDirectory holds no NODES.SL2: the BBS directory's is used.
  WriteConfig(sl, SampleConfig(dir_.path() + "/empty/", 3, 2));
  ASSERT_TRUE(WriteFileBytes(dir_.path() + "/empty/.keep", ""));
  // Two records, for nodes 0 and 1, while a NodeCount of 3 needs four (0 to 3), or 512 bytes.
  std::string nodes(128, 'a');
  nodes += std::string(128, 'b');
  ASSERT_TRUE(WriteFileBytes(sl + "/NODES.SL2", nodes));
  // This directory holds no CONFIG.SL2 itself, so the search has to go on to SLBBS.
  ScopedChdir cwd(dir_.path());
  ScopedEnv slbbs("SLBBS", sl);
  ASSERT_TRUE(OpenBbsFiles(3));
  EXPECT_EQ(BbsDirectory(), sl + "\\");
  EXPECT_TRUE(Multinode());
  CloseBbsFiles();
  // Short table: extended with zeroed records to NodeCount + 1; node 2 is
  // the first added, so its buffer is zero.
  const std::string after = ReadFileBytes(sl + "/NODES.SL2");
  ASSERT_EQ(after.size(), 4u * 128);
  EXPECT_EQ(after.substr(0, 256), nodes);
  EXPECT_EQ(after.substr(256), std::string(256, '\0'));
  // The buffer can still be read after CloseBbsFiles; it is a copy in memory, not a view of the
  // open file.
  EXPECT_EQ(NodeBuffer(), (std::array<uint8_t, kNodeRecordSize>{}));
}

// Records count from 0, so node 4 owns the fifth one, filled with 'e'; checking byte 127 shows
// that the record was read to its end. NodeCount 2 calls for only three records, yet the six in
// the file must not be cut down.
TEST_F(SystemConfigTest, LongerNodeTableIsLeftAloneAndTheNodesRecordIsRead) {
  std::string nodes;
  for (char c : std::string("abcdef")) nodes += std::string(128, c);
  ASSERT_TRUE(WriteFileBytes(data_ + "NODES.SL2", nodes));
  WriteConfig(dir_.path(), SampleConfig(data_, 2, 4));
  ScopedChdir cwd(dir_.path());
  ASSERT_TRUE(OpenBbsFiles(3));
  EXPECT_EQ(NodeBuffer()[127], 'e');
  CloseBbsFiles();
  EXPECT_EQ(ReadFileBytes(data_ + "NODES.SL2"), nodes);
}

TEST_F(SystemConfigTest, BareDriveInSlbbsIsUsedUnchanged) {
  WriteConfig(dir_.path() + "/drive", SampleConfig(data_, 1, 0));
  ScopedChdir cwd(dir_.path());
  // Maps drive S: to a host directory, so that a path of just "S:" leads to a real CONFIG.SL2.
  ScopedEnv drive("OWLGATE_DRIVE_S", dir_.path() + "/drive");
  ScopedEnv slbbs("SLBBS", std::string("S:"));
  ASSERT_TRUE(OpenBbsFiles(3));
  EXPECT_EQ(BbsDirectory(), "S:");
}

TEST_F(SystemConfigTest, MissingFilesMakeTheOpenFailAndCloseWhatItOpened) {
  ScopedChdir cwd(dir_.path());
  ScopedEnv slbbs("SLBBS", std::nullopt);
  EXPECT_FALSE(OpenBbsFiles(3));  // no CONFIG.SL2 anywhere

  // Starts again from initial state, so that the second failure does not depend on what the first
  // one left.
  InitSystemConfigLayer();
  WriteConfig(dir_.path(), SampleConfig(dir_.path() + "/nowhere/", 1, 0));
  // Taken after the config is written and just before the open, so that any difference comes from
  // OpenBbsFiles alone.
  const size_t fds_before = OpenDescriptors();
  EXPECT_FALSE(OpenBbsFiles(3));             // NODES.SL2 in neither directory
  EXPECT_EQ(OpenDescriptors(), fds_before);  // CONFIG.SL2 was closed again
}

TEST_F(SystemConfigTest, VersionMismatchStopsWithCodeOneBeforeOpeningMore) {
  // 199 is the highest version still refused, as the minimum is 200.
  SystemConfig old = SampleConfig(data_, 2, 0);
  old.Version = 199;
  const struct {
    const char* What;
    std::string Bytes;
    uint64_t Opens;   // files opened before the stop
    const char* Why;  // the end of the operator's line
  } cases[] = {
      {"one byte long", std::string(kSystemConfigSize + 1, '\0'), 0,
       "it is 6859 bytes long, not 6858"},
      {"version 199", "", 1, "its version is 199, below 200"},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.path() + "/CONFIG.SL2";
    // Empty Bytes marks the case that writes the well-formed but too old config. The wrong size is
    // noticed with no file opened, whereas the version can only be read after one open.
    if (c.Bytes.empty()) {
      ASSERT_EQ(WriteSystemConfigFile(path, old), 0);
    } else {
      ASSERT_TRUE(WriteFileBytes(path, c.Bytes));
    }
    ScopedChdir cwd(dir_.path());
    // The stop ends the process with code 1, so it runs in a child; the return of 0 is reached
    // only if OpenBbsFiles comes back, and the exit code check would then fail.
    auto outcome = testing::RunInChild([] {
      InitSystemConfigLayer();
      platform::StartCountingFileOps();
      // OpenBbsFiles does not return on a mismatch, so the count is printed from an exit hook. Its
      // line therefore comes last in the expected error output.
      platform::AddExitHook([] {
        fprintf(stderr, "opens %llu\n",
                static_cast<unsigned long long>(platform::FileOpCalls(platform::FileOp::kOpen)));
      });
      OpenBbsFiles(3);
      return 0;
    });
    EXPECT_EQ(outcome.ExitCode, 1) << c.What;
    EXPECT_EQ(outcome.Err, "owlgate: CONFIG.SL2 (" + dir_.path() +
                               "/CONFIG.SL2): cannot use the system configuration: " + c.Why +
                               "\nVersion mismatch -- Please run CONFIG program\nopens " +
                               std::to_string(c.Opens) + "\n")
        << c.What;
  }
}

TEST_F(SystemConfigTest, UserFileRecordsAreReadAndOversizedRecordsRefused) {
  WriteConfig(dir_.path(), SampleConfig(data_, 1, 0));
  ScopedChdir cwd(dir_.path());
  ASSERT_TRUE(OpenBbsFiles(3));
  InitUserFileLayer();
  ASSERT_EQ(CreateSharedFile(data_ + "USER.SL2", 240, 12), 0);
  SharedFile users(data_ + "USER.SL2");
  ASSERT_TRUE(OpenShared(users));
  UserRecord u;
  u.Name = "Jane Smith";
  u.AccessFlags = WithFlag(WithFlag(0, 1), 3);
  u.SecurityLevel = 50;
  std::vector<uint8_t> rec(240, 0);
  EncodeUserRecord(u, rec);
  // Record 1 is all zeros, so reading the wrong record number could not produce Jane Smith.
  WriteRecord(users, 1, std::vector<uint8_t>(240, 0));
  WriteRecord(users, 2, rec);
  CloseShared(users);

  ASSERT_TRUE(OpenUserFile());
  std::array<uint8_t, kUserRecordBufferSize> buffer;
  // A non-zero fill proves that the zeros found past byte 239 were put there by ReadUserRecord.
  buffer.fill(0xEE);
  ReadUserRecord(buffer, 2);
  EXPECT_EQ(buffer[239], 0);
  EXPECT_EQ(buffer[240], 0);  // past the record size: zero, not left over
  const UserRecord back = DecodeUserRecord(buffer);
  EXPECT_EQ(back.Name, "Jane Smith");
  EXPECT_EQ(back.Rights().Level, 50);
  EXPECT_TRUE(HasFlag(back.Rights().Flags, 3));
  EXPECT_TRUE(HasFlag(back.Rights().Flags, 1));
  EXPECT_FALSE(HasFlag(back.Rights().Flags, 2));
  EXPECT_EQ(buffer[202], 0x0A);  // flags 1 and 3: bits 1 and 3 of byte 0
  CloseUserFile();

  // The file is created anew with 300-byte records in place of 240; the size is refused when the
  // file is opened, before any record is read.
  ASSERT_EQ(CreateSharedFile(data_ + "USER.SL2", 300, 12), 0);
  EXPECT_FALSE(OpenUserFile());
}

}  // namespace
}  // namespace owlgate
