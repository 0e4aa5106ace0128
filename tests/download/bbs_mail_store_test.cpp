// The BBS store's mail bases over real BBS files in a temporary directory:
// each base open at once reads and moves the caller's lastread in its own
// .MBR, whatever else is open beside it.
#include "download/bbs_mail_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "msgbase/base_header.h"
#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_save.h"
#include "platform/file_ops.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr char kCaller[] = "Ann Reader";

UserRecord User(const std::string& name) {
  UserRecord u;
  u.Name = name;
  u.SecurityLevel = 10;
  return u;
}

// A subboard of the test BBS: its messages and each member it starts with
// (name, lastread), in join order.
struct Board {
  std::string Name;
  int Messages = 0;
  std::vector<std::pair<std::string, int32_t>> Members;
};

class BbsMailStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedChdir>(dir_.path());
    InitSharedFileLayer();
    InitSystemConfigLayer();
    InitMessageBaseLayer();
    SystemConfig cfg;
    cfg.Version = 200;
    cfg.NodeCount = 1;
    cfg.NodeNumber = 1;
    ASSERT_EQ(WriteSystemConfigFile("CONFIG.SL2", cfg), 0);
    ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig));
    ASSERT_EQ(CreateSubboardFile("SUBBOARD.SL2"), 0);
    ASSERT_EQ(platform::MakeDirectory("MSGS"), 0);
  }
  void TearDown() override { CloseBbsFiles(); }

  void Add(const Board& board) {
    SubboardEntry entry;
    entry.Name = board.Name;
    entry.Directory = "MSGS/";
    entry.Description = board.Name + " area";
    SharedFile list("SUBBOARD.SL2");
    ASSERT_TRUE(OpenShared(list));
    ASSERT_GT(AddSubboard(list, entry), 0);
    CloseShared(list);
    BaseHeader header;
    header.Description = entry.Description;
    ASSERT_EQ(CreateMessageBase("MSGS/", board.Name, header), 0);
    MessageBase base;
    ASSERT_TRUE(OpenMessageBaseAt(base, "MSGS/", board.Name, kBasePartAll));
    for (int i = 1; i <= board.Messages; ++i) {
      MessageHeader h;
      h.From = "Bob Writer";
      h.To = "All";
      h.Subject = board.Name + " " + std::to_string(i);
      h.Year = 26;
      h.Month = 12;
      h.Day = 20;
      LineList lines;
      lines.Append("Message " + std::to_string(i) + " of " + board.Name);
      SaveMessage(base, lines, h);
    }
    for (const auto& [name, lastread] : board.Members) {
      MemberRecord m;
      const int32_t r = JoinSubboard(base.Mbr, User(name), m);
      ASSERT_GT(r, 0) << name;
      m.LastRead = lastread;
      WriteMember(base.Mbr, m, r);
    }
  }

  // The member's lastread as another node reads it from the .MBR on disk
  // (-1: not a member).
  static int32_t StoredLastRead(const std::string& board, const std::string& name) {
    SharedFile mbr("MSGS/" + board + ".MBR");
    EXPECT_TRUE(OpenShared(mbr));
    MemberRecord m;
    const int32_t r = FindMember(mbr, name, m);
    CloseShared(mbr);
    return r > 0 ? m.LastRead : -1;
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cwd_;
};

TEST_F(BbsMailStoreTest, BasesOpenAtOnceEachMoveTheirOwnLastread) {
  // The caller's records lie at different record numbers and lastreads in
  // GENERAL and TECH, and LOCAL has another member but not the caller: a
  // lookup or a write that went to the wrong .MBR shows.
  ASSERT_NO_FATAL_FAILURE(Add({"GENERAL", 9, {{kCaller, 2}}}));
  ASSERT_NO_FATAL_FAILURE(Add({"TECH", 9, {{"Zed Other", 3}, {kCaller, 5}}}));
  ASSERT_NO_FATAL_FAILURE(Add({"LOCAL", 4, {{"Zed Other", 1}}}));
  const std::string local_before = ReadFileBytes(dir_.File("MSGS/LOCAL.MBR"));

  const UserRecord caller = User(kCaller);
  std::unique_ptr<MailStore> store = MakeBbsMailStore(caller);
  store->LoadSubboards();
  std::unique_ptr<MailBase> general = store->Open("GENERAL", /*with_text=*/false);
  std::unique_ptr<MailBase> tech = store->Open("TECH", /*with_text=*/true);
  std::unique_ptr<MailBase> local = store->Open("LOCAL", /*with_text=*/false);
  ASSERT_TRUE(general && tech && local);

  int32_t lastread = -1;
  ASSERT_TRUE(general->FindCaller(lastread));
  EXPECT_EQ(lastread, 2);
  ASSERT_TRUE(tech->FindCaller(lastread));
  EXPECT_EQ(lastread, 5);
  EXPECT_FALSE(local->FindCaller(lastread));

  // Moved in turn, while all three stay open.
  general->SetLastRead(6);
  tech->SetLastRead(8);
  local->SetLastRead(4);
  EXPECT_EQ(StoredLastRead("GENERAL", kCaller), 6);
  EXPECT_EQ(StoredLastRead("TECH", kCaller), 8);
  EXPECT_EQ(StoredLastRead("TECH", "Zed Other"), 3);

  // A base closed beside it takes nothing from the one still open.
  tech.reset();
  local.reset();
  general->SetLastRead(9);
  EXPECT_EQ(StoredLastRead("GENERAL", kCaller), 9);
  EXPECT_EQ(StoredLastRead("TECH", kCaller), 8);
  EXPECT_EQ(ReadFileBytes(dir_.File("MSGS/LOCAL.MBR")), local_before);

  // A second store for the same caller (another download in this process)
  // sees what the first one stored, with the first's base still open.
  std::unique_ptr<MailStore> again = MakeBbsMailStore(caller);
  again->LoadSubboards();
  std::unique_ptr<MailBase> tech_again = again->Open("TECH", /*with_text=*/false);
  ASSERT_TRUE(tech_again && tech_again->FindCaller(lastread));
  EXPECT_EQ(lastread, 8);
  tech_again->SetLastRead(1);
  general->SetLastRead(3);
  EXPECT_EQ(StoredLastRead("TECH", kCaller), 1);
  EXPECT_EQ(StoredLastRead("GENERAL", kCaller), 3);
}

}  // namespace
}  // namespace owlgate::testing
