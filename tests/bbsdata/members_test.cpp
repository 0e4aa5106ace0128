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
  void SetUp() override {
    old_clock_ = platform::SetClock(
        std::make_unique<platform::FakeClock>(testing::DosTime(2001, 3, 5, 0, 0)));
    path_ = dir_.File("GEN.MBR");
    ASSERT_EQ(CreateMemberFile(path_), 0);
    mbr_.Path = path_;
    ASSERT_TRUE(OpenShared(mbr_));
    SetMemberFile(&mbr_);
    ClearCurrentMember();
  }
  void TearDown() override {
    SetMemberFile(nullptr);
    CloseShared(mbr_);
    platform::SetClock(std::move(old_clock_));
  }
  MemberRecord OnDisk(int32_t r) {
    MemberRecord m;
    ReadMember(m, r);
    return m;
  }

  testing::TempDir dir_;
  std::string path_;
  SharedFile mbr_;
  std::unique_ptr<platform::Clock> old_clock_;
};

TEST_F(MembersTest, JoinStoresTheUpperCaseKeyAndIsFoundInAnyCase) {
  MemberRecord m;
  const int32_t r = JoinSubboard(User("Jane Smith-o'Neil"), m);
  ASSERT_NE(r, 0);
  const MemberRecord stored = OnDisk(r);
  EXPECT_EQ(stored.Name, "JANE SMITH-O'NEIL");
  EXPECT_EQ(stored.JoinDate, (std::array<uint8_t, 3>{1, 3, 5}));
  EXPECT_EQ(stored.SecondDate, stored.JoinDate);
  EXPECT_EQ(stored.LastRead, 0);
  EXPECT_EQ(stored.FirstPersonal, 0);
  EXPECT_EQ(stored.LastPersonal, 0);
  EXPECT_EQ(stored.Status, 0);
  for (size_t i = 61; i < kMemberRecordSize; ++i) EXPECT_EQ(stored.Raw[i], 0) << i;

  MemberRecord found;
  EXPECT_EQ(FindMember("jane smith-o'neil", found), r);
  EXPECT_EQ(FindMember("JANE SMITH-O'NEIL", found), r);
  EXPECT_EQ(FindMember("Jane", found), 0);

  // Joining again (in another spelling) adds nothing.
  MemberRecord again;
  EXPECT_EQ(JoinSubboard(User("JANE smith-o'neil"), again), 0);
  EXPECT_EQ(again.Name, "JANE SMITH-O'NEIL");
  EXPECT_EQ(ReadTreeHeader(mbr_).Count, 1);
}

TEST_F(MembersTest, NamesLongerThanTheFieldMatchOnTheirFirstTwentyFive) {
  MemberRecord m;
  const int32_t r = JoinSubboard(User("Bartholomew Fitzgeraldsons"), m);  // 26 characters
  ASSERT_NE(r, 0);
  EXPECT_EQ(OnDisk(r).Name, "BARTHOLOMEW FITZGERALDSON");
  EXPECT_EQ(FindMember("bartholomew fitzgeraldsonXYZ", m), r);
}

TEST_F(MembersTest, MembersSortAsByteStringsWithPrefixesFirst) {
  MemberRecord m;
  for (const char* name : {"SMITH", "SMIT", "ADAMS", "SMITHERS", "ZED"}) {
    ASSERT_NE(JoinSubboard(User(name), m), 0) << name;
  }
  std::vector<std::string> order;
  TreeWalk(mbr_, [&](int32_t, Bytes rec) { order.push_back(DecodeMemberRecord(rec).Name); });
  EXPECT_EQ(order, (std::vector<std::string>{"ADAMS", "SMIT", "SMITH", "SMITHERS", "ZED"}));
}

TEST_F(MembersTest, LastReadMovesOnlyWhenItDiffersAndSeesOtherNodesWrites) {
  MemberRecord m;
  const int32_t r = JoinSubboard(User("SMITH"), m);
  EXPECT_EQ(FindMember("smith", CurrentMember()), r);
  EXPECT_EQ(CurrentMemberNumber(), r);

  SetLastRead(40);
  EXPECT_EQ(OnDisk(r).LastRead, 40);
  EXPECT_EQ(CurrentMember().LastRead, 40);

  // Another node moves it on disk; the same value then writes nothing.
  SharedFile other(path_);
  ASSERT_TRUE(OpenShared(other));
  MemberRecord theirs;
  ASSERT_EQ(FindMemberIn(other, "SMITH", theirs), r);
  theirs.LastRead = 55;
  theirs.Raw[100] = 0x77;  // a byte the door does not know
  std::vector<uint8_t> buf(kMemberRecordSize);
  EncodeMemberRecord(theirs, buf);
  WriteRecord(other, r, buf);
  CloseShared(other);

  platform::StartCountingFileOps();
  SetLastRead(55);
  EXPECT_EQ(platform::FileOpCalls(platform::FileOp::kWrite), 0u);
  EXPECT_EQ(CurrentMember().LastRead, 55);
  SetLastRead(60);
  EXPECT_EQ(platform::FileOpCalls(platform::FileOp::kWrite), 1u);
  platform::ClearFaults();
  EXPECT_EQ(OnDisk(r).LastRead, 60);
  EXPECT_EQ(OnDisk(r).Raw[100], 0x77);
}

TEST_F(MembersTest, WriteMemberRefreshesTheCurrentMember) {
  MemberRecord m;
  const int32_t r = JoinSubboard(User("SMITH"), m);
  ASSERT_EQ(FindCurrentMember("Smith"), r);
  MemberRecord update = OnDisk(r);
  update.FirstPersonal = update.LastPersonal = 12;
  WriteMember(update, r);
  EXPECT_EQ(CurrentMember().LastPersonal, 12);
  EXPECT_EQ(OnDisk(r).FirstPersonal, 12);
  WriteMember(update, 0);  // r <= 0: nothing
}

TEST_F(MembersTest, UnjoinRemovesFreesAndDropsTheCurrentMember) {
  MemberRecord m;
  const int32_t keep = JoinSubboard(User("ADAMS"), m);
  const int32_t r = JoinSubboard(User("SMITH"), m);
  ASSERT_EQ(FindCurrentMember("SMITH"), r);
  EXPECT_TRUE(UnjoinSubboard("smith"));
  EXPECT_EQ(CurrentMemberNumber(), 0);
  EXPECT_EQ(FindMember("SMITH", m), 0);
  EXPECT_EQ(FindMember("ADAMS", m), keep);
  EXPECT_EQ(mbr_.Header().FreeHead, r);  // the record went back to the free list
  EXPECT_FALSE(UnjoinSubboard("smith"));

  // With no current member, SetLastRead changes nothing.
  const std::string before = testing::ReadFileBytes(path_);
  SetLastRead(99);
  EXPECT_EQ(testing::ReadFileBytes(path_), before);
  // The freed record is reused by the next join.
  EXPECT_EQ(JoinSubboard(User("JONES"), m), r);
}

TEST_F(MembersTest, AFileThatIsNotOpenHasNoMembers) {
  MemberRecord m;
  ASSERT_NE(JoinSubboard(User("SMITH"), m), 0);
  CloseShared(mbr_);
  EXPECT_EQ(FindMember("SMITH", m), 0);
  EXPECT_EQ(JoinSubboard(User("JONES"), m), 0);
  EXPECT_FALSE(UnjoinSubboard("SMITH"));
  SetMemberFile(nullptr);
  EXPECT_EQ(FindMember("SMITH", m), 0);
}

}  // namespace
}  // namespace owlgate
