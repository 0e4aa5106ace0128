/*
 * Exercises joining, finding, leaving and storing a lastread against a real member file. Every
 * test gets a newly created file in a temporary directory, open as mbr_, under a clock fixed at 5
 * March 2001. What reached the file is checked through a second handle, or by comparing its bytes
 * before and after a call, so a change made only in memory does not pass. The lastread tests share
 * one sequence: look the caller up into a CallerMembership, change the file behind it, call
 * SetLastRead, then check both the file and the caller's copy.
 */
#include "bbsdata/members.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fault_injection.h"
#include "sharedfile/member_tree.h"
#include "sharedfile/shared_file_test_support.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

UserRecord User(const std::string& name) {
  UserRecord u;
  u.Name = name;
  return u;
}

class MembersTest : public ::testing::Test {
 protected:
  // The fake clock goes in before any join, because a join stamps the record with the current
  // date.
  void SetUp() override {
    old_clock_ = platform::SetClock(
        std::make_unique<platform::FakeClock>(testing::DosTime(2001, 3, 5, 0, 0)));
    path_ = dir_.File("GEN.MBR");
    ASSERT_EQ(CreateMemberFile(path_), 0);
    mbr_.Path = path_;
    ASSERT_TRUE(OpenShared(mbr_));
  }
  // SetClock takes ownership of the clock it is given, so the one saved in SetUp is moved back and
  // later tests run on it again.
  void TearDown() override {
    CloseShared(mbr_);
    platform::SetClock(std::move(old_clock_));
  }
  // What another node sees: the record read through a handle of its own.
  MemberRecord OnDisk(int32_t r) {
    SharedFile other(path_);
    EXPECT_TRUE(OpenShared(other));
    MemberRecord m;
    ReadMember(other, m, r);
    CloseShared(other);
    return m;
  }

  // Declared before mbr_ and so destroyed after it: the directory outlives the file object that
  // points into it.
  testing::TempDir dir_;
  std::string path_;
  SharedFile mbr_;
  std::unique_ptr<platform::Clock> old_clock_;
};

TEST_F(MembersTest, JoinStoresTheUpperCaseKeyAndIsFoundInAnyCase) {
  MemberRecord m;
  const int32_t r = JoinSubboard(mbr_, User("Jane Smith-o'Neil"), m);
  ASSERT_NE(r, 0);
  const MemberRecord stored = OnDisk(r);
  EXPECT_EQ(stored.Name, "JANE SMITH-O'NEIL");
  // Year, month and day take one byte each; 2001 is stored as 1.
  EXPECT_EQ(stored.JoinDate, (std::array<uint8_t, 3>{1, 3, 5}));
  EXPECT_EQ(stored.SecondDate, stored.JoinDate);
  EXPECT_EQ(stored.LastRead, 0);
  EXPECT_EQ(stored.FirstPersonal, 0);
  EXPECT_EQ(stored.LastPersonal, 0);
  EXPECT_EQ(stored.Status, 0);
  // Everything from byte 61 to the end of a new record must be zero.
  for (size_t i = 61; i < kMemberRecordSize; ++i) EXPECT_EQ(stored.Raw[i], 0) << i;

  MemberRecord found;
  EXPECT_EQ(FindMember(mbr_, "jane smith-o'neil", found), r);
  EXPECT_EQ(FindMember(mbr_, "JANE SMITH-O'NEIL", found), r);
  // A look-up needs the whole name; a leading part of it is no match.
  EXPECT_EQ(FindMember(mbr_, "Jane", found), 0);

  // Joining again (in another spelling) adds nothing.
  MemberRecord again;
  // The refused join returns 0 but still fills in the record that is already there.
  EXPECT_EQ(JoinSubboard(mbr_, User("JANE smith-o'neil"), again), 0);
  EXPECT_EQ(again.Name, "JANE SMITH-O'NEIL");
  EXPECT_EQ(ReadTreeHeader(mbr_).Count, 1);
}

TEST_F(MembersTest, NamesLongerThanTheFieldMatchOnTheirFirstTwentyFive) {
  MemberRecord m;
  const int32_t r = JoinSubboard(mbr_, User("Bartholomew Fitzgeraldsons"), m);  // 26 characters
  ASSERT_NE(r, 0);
  EXPECT_EQ(OnDisk(r).Name, "BARTHOLOMEW FITZGERALDSON");
  // The searched name is upper-cased and cut to 25 characters too, so the trailing XYZ drops out
  // and the key equals the stored one. Two names that differ only after character 25 are therefore
  // the same member.
  EXPECT_EQ(FindMember(mbr_, "bartholomew fitzgeraldsonXYZ", m), r);
}

TEST_F(MembersTest, MembersSortAsByteStringsWithPrefixesFirst) {
  MemberRecord m;
  // Joined out of order, so the expected order can only come from the tree.
  for (const char* name : {"SMITH", "SMIT", "ADAMS", "SMITHERS", "ZED"}) {
    ASSERT_NE(JoinSubboard(mbr_, User(name), m), 0) << name;
  }
  std::vector<std::string> order;
  TreeWalk(mbr_, [&](int32_t, Bytes rec) { order.push_back(DecodeMemberRecord(rec).Name); });
  EXPECT_EQ(order, (std::vector<std::string>{"ADAMS", "SMIT", "SMITH", "SMITHERS", "ZED"}));
}

TEST_F(MembersTest, LastReadMovesOnlyWhenItDiffersAndSeesOtherNodesWrites) {
  MemberRecord m;
  const int32_t r = JoinSubboard(mbr_, User("SMITH"), m);
  CallerMembership caller = FindCallerMembership(mbr_, "smith");
  EXPECT_EQ(caller.Number, r);
  EXPECT_EQ(caller.Record.Name, "SMITH");

  SetLastRead(mbr_, caller, 40);
  EXPECT_EQ(OnDisk(r).LastRead, 40);
  EXPECT_EQ(caller.Record.LastRead, 40);

  // Another node moves it on disk; the same value then writes nothing.
  SharedFile other(path_);
  ASSERT_TRUE(OpenShared(other));
  MemberRecord theirs;
  ASSERT_EQ(FindMember(other, "SMITH", theirs), r);
  theirs.LastRead = 55;
  // Encoding must carry this byte through from Raw, since no named field holds it.
  theirs.Raw[100] = 0x77;  // a byte the door does not know
  std::vector<uint8_t> buf(kMemberRecordSize);
  EncodeMemberRecord(theirs, buf);
  WriteRecord(other, r, buf);
  CloseShared(other);

  // Counting starts after the other node's write, so only the writes of SetLastRead are counted.
  platform::StartCountingFileOps();
  // The caller's copy still says 40 while the disk says 55. No write here shows that the new value
  // is compared with the record on disk; a comparison with the copy would have written.
  SetLastRead(mbr_, caller, 55);
  EXPECT_EQ(platform::FileOpCalls(platform::FileOp::kWrite), 0u);
  EXPECT_EQ(caller.Record.LastRead, 55);
  SetLastRead(mbr_, caller, 60);
  EXPECT_EQ(platform::FileOpCalls(platform::FileOp::kWrite), 1u);
  platform::ClearFaults();
  EXPECT_EQ(OnDisk(r).LastRead, 60);
  // The byte was 0 at the look-up, so writing back the record as it was then would have erased the
  // other node's 0x77.
  EXPECT_EQ(OnDisk(r).Raw[100], 0x77);
}

TEST_F(MembersTest, ALastReadKeepsWhatWasWrittenToTheRecordSinceTheLookUp) {
  MemberRecord m;
  const int32_t r = JoinSubboard(mbr_, User("SMITH"), m);
  CallerMembership caller = FindCallerMembership(mbr_, "Smith");
  ASSERT_EQ(caller.Number, r);
  // A message saved to the caller meanwhile marks it personal.
  MemberRecord update = OnDisk(r);
  update.FirstPersonal = update.LastPersonal = 12;
  WriteMember(mbr_, update, r);
  EXPECT_EQ(OnDisk(r).FirstPersonal, 12);
  const std::string before = testing::ReadFileBytes(path_);
  WriteMember(mbr_, update, 0);  // r <= 0: nothing
  EXPECT_EQ(testing::ReadFileBytes(path_), before);

  // The caller's copy still has 0 in both personal fields. SetLastRead has to change the lastread
  // in the record as it now stands on disk, or the 12s would be lost.
  SetLastRead(mbr_, caller, 30);
  const MemberRecord stored = OnDisk(r);
  EXPECT_EQ(stored.LastRead, 30);
  EXPECT_EQ(stored.FirstPersonal, 12);
  EXPECT_EQ(stored.LastPersonal, 12);
  // The caller's copy picks up the other changes from the file as well, not just the new lastread.
  EXPECT_EQ(caller.Record.LastPersonal, 12);
}

TEST_F(MembersTest, UnjoinRemovesAndFrees) {
  MemberRecord m;
  const int32_t keep = JoinSubboard(mbr_, User("ADAMS"), m);
  const int32_t r = JoinSubboard(mbr_, User("SMITH"), m);
  EXPECT_TRUE(UnjoinSubboard(mbr_, "smith"));
  EXPECT_EQ(FindMember(mbr_, "SMITH", m), 0);
  EXPECT_EQ(FindMember(mbr_, "ADAMS", m), keep);
  EXPECT_EQ(mbr_.Header().FreeHead, r);  // the record went back to the free list
  // Leaving twice is harmless: the second call finds no such member and returns false.
  EXPECT_FALSE(UnjoinSubboard(mbr_, "smith"));
  // The freed record is reused by the next join.
  EXPECT_EQ(JoinSubboard(mbr_, User("JONES"), m), r);
}

// The caller looked up, then gone from the file before the lastread is
// stored: unjoined here or on another node, the record freed or already
// handed to a newcomer. The lastread must land nowhere.
TEST_F(MembersTest, ALastReadForAMemberGoneSinceTheLookUpWritesNothing) {
  const struct {
    const char* Case;
    bool OtherNode;
    const char* Newcomer;  // joins after the unjoin, taking the freed record
  } cases[] = {
      {"unjoined here", false, nullptr},
      {"unjoined on another node", true, nullptr},
      {"record reused on another node", true, "JONES"},
      {"record reused here", false, "JONES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Eight characters give the first two cases one file name and the last two another, so the
    // second case of each pair creates its file over the one left behind. It must come out empty,
    // or the join of ADAMS below would return 0.
    const std::string path = dir_.File(std::string(c.Case).substr(0, 8) + ".MBR");
    ASSERT_EQ(CreateMemberFile(path), 0);
    SharedFile here(path), other(path);
    ASSERT_TRUE(OpenShared(here));
    ASSERT_TRUE(OpenShared(other));
    MemberRecord m;
    ASSERT_NE(JoinSubboard(here, User("ADAMS"), m), 0);
    const int32_t r = JoinSubboard(here, User("SMITH"), m);
    ASSERT_NE(r, 0);
    CallerMembership caller = FindCallerMembership(here, "SMITH");
    ASSERT_EQ(caller.Number, r);

    SharedFile& node = c.OtherNode ? other : here;
    ASSERT_TRUE(UnjoinSubboard(node, "SMITH"));
    if (c.Newcomer != nullptr) {
      // The newcomer gets the very record number the caller still holds. A check that the record
      // is in use would pass, and SMITH's lastread would land on JONES; the name has to be
      // compared too.
      ASSERT_EQ(JoinSubboard(node, User(c.Newcomer), m), r);
    }
    CloseShared(other);

    const std::string before = testing::ReadFileBytes(path);
    SetLastRead(here, caller, 99);
    EXPECT_EQ(testing::ReadFileBytes(path), before);
    // Clearing the number marks the membership as gone, in the caller's copy as well.
    EXPECT_EQ(caller.Number, 0);
    SetLastRead(here, caller, 98);  // and no more after
    EXPECT_EQ(testing::ReadFileBytes(path), before);
    CloseShared(here);
  }
}

TEST_F(MembersTest, AFileThatIsNotOpenHasNoMembers) {
  MemberRecord m;
  ASSERT_NE(JoinSubboard(mbr_, User("SMITH"), m), 0);
  // Looked up while the file is open, so the number is a real one. The calls after the close then
  // write nothing because the file is closed, not because the number is 0.
  CallerMembership caller = FindCallerMembership(mbr_, "SMITH");
  ASSERT_NE(caller.Number, 0);
  const std::string before = testing::ReadFileBytes(path_);
  CloseShared(mbr_);
  EXPECT_EQ(FindMember(mbr_, "SMITH", m), 0);
  EXPECT_EQ(FindCallerMembership(mbr_, "SMITH").Number, 0);
  EXPECT_EQ(JoinSubboard(mbr_, User("JONES"), m), 0);
  EXPECT_FALSE(UnjoinSubboard(mbr_, "SMITH"));
  SetLastRead(mbr_, caller, 5);
  WriteMember(mbr_, caller.Record, caller.Number);
  EXPECT_EQ(testing::ReadFileBytes(path_), before);
}

}  // namespace
}  // namespace owlgate
