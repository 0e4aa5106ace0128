/*
 * Builds the BBS that the reply import tests run against, and gives them helpers to prepare input
 * and read back what an import stored. SetUp enters the temporary directory first, because the
 * names used after that, such as SUBBOARD.SL2 and MSGS/, are relative to it. AddSubboard then
 * supplies the subboards that Messages, Join and IsMember work on by name. Those helpers close
 * what they open, while index_ stays open for the import.
 */
#include "upload/reply_bbs_fixture.h"

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "msgbase/base_header.h"
#include "msgbase/line_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/screen.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "support/test_clocks.h"
#include "terminal/ansi.h"

namespace owlgate::testing {
namespace {

// The import's "now": 2026-12-22 10:30.
platform::DosDateTime ImportNow() { return DosTime(2026, 12, 22, 10, 30); }

}  // namespace

// The seek comes last, so the import starts at records_at whatever taking the size did to the
// position. A failed ASSERT leaves only this function, and the calling test runs on.
void ReplyBbsTest::OpenReplyIndex(const std::string& name, ReplyIndexKind kind,
                                  int64_t records_at) {
  ReplyIndexFile& index = index_;
  ASSERT_EQ(index.File.Open(WorkPath(name)), 0);
  ASSERT_EQ(index.File.Size(index.Size), 0);
  index.Kind = kind;
  ASSERT_EQ(index.File.Seek(records_at), 0);
}

// Cuts first, then fills: with a blank as fill, "ABC" at size 5 gains two blanks, and "ABCDEF" at
// size 4 becomes "ABCD".
std::string Padded(const std::string& s, size_t size, char fill) {
  std::string out = s.substr(0, size);
  out.resize(size, fill);
  return out;
}

// Every test starts in a fresh door context (tests/support/test_main.cpp):
// only what differs from a new door is set here.
void ReplyBbsTest::SetUp() {
  cwd_ = std::make_unique<ScopedChdir>(dir_.path());
  saved_clock_ = platform::SetClock(std::make_unique<platform::FakeClock>(ImportNow()));
  keyboard_.SetEnded(true);  // a key wait nobody scripted ends the run, never hangs
  platform::SetConsoleMode(platform::ConsoleMode::kNone);
  platform::SetKeyboard(&keyboard_);
  platform::GetLocalScreen().SetAttribute(0x07);
  platform::GetLocalScreen().Clear();

  InitSharedFileLayer();
  InitSystemConfigLayer();
  InitMessageBaseLayer();
  SystemConfig cfg;
  cfg.Version = 200;
  cfg.NodeCount = 1;
  cfg.NodeNumber = 1;
  cfg.DataDirectory = "";
  ASSERT_EQ(WriteSystemConfigFile("CONFIG.SL2", cfg), 0);
  ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig));
  ASSERT_EQ(CreateSubboardFile("SUBBOARD.SL2"), 0);
  ASSERT_EQ(platform::MakeDirectory("MSGS"), 0);
  ASSERT_EQ(platform::MakeDirectory("WORK"), 0);

  UserRecord& caller = CallerUser();
  caller.Name = "Ann Reader";
  caller.SecurityLevel = 10;
  caller.AccessFlags = 0;

  Config().WorkDir = dir_.path() + "/WORK/";
  Config().PacketId = "MYBBS";
  LoadSubboardList();
}

void ReplyBbsTest::TearDown() {
  // The files are closed while the test directory is still current, since cwd_ is destroyed only
  // after TearDown.
  CloseBbsFiles();
  platform::SetClock(std::move(saved_clock_));
}

// The access level and post flags go into both the subboard row and the base header, so the two
// agree. With InTable false the BBS has the subboard but the caller's table gets no entry for it.
void ReplyBbsTest::AddSubboard(const SubboardSetup& setup) {
  SubboardEntry entry;
  entry.Name = setup.Name;
  entry.Directory = "MSGS/";
  entry.Description = setup.Name + " area";
  entry.AccessLevel = setup.AccessLevel;
  entry.postFlags = setup.PostFlags;
  SharedFile f("SUBBOARD.SL2");
  ASSERT_TRUE(OpenShared(f));
  // The full qualification is needed because the member AddSubboard hides the function of that
  // name in owlgate.
  ASSERT_GT(::owlgate::AddSubboard(f, entry), 0);
  CloseShared(f);
  BaseHeader header;
  header.AccessLevel = setup.AccessLevel;
  header.Description = entry.Description;
  header.PostFlags = setup.PostFlags;
  ASSERT_EQ(CreateMessageBase("MSGS/", setup.Name, header), 0);
  if (setup.InTable) {
    SubboardTableEntry e;
    e.Name = setup.Name;
    CallerTable().Entries.push_back(e);
  }
  // SetUp loaded the list before this row existed, so it is loaded again.
  LoadSubboardList();
}

// Numbers without a message are skipped, so a position is not a number: with 1, 2 and 4 stored,
// message 4 is at index 2. EXPECT is used because ASSERT cannot stand in a function that returns a
// value.
std::vector<StoredMessage> ReplyBbsTest::Messages(const std::string& subboard) {
  std::vector<StoredMessage> out;
  MessageBase base;
  EXPECT_TRUE(OpenMessageBaseAt(base, "MSGS/", subboard, kBasePartAll)) << subboard;
  const int32_t highest = base.Header.HighestNumber;
  for (int32_t n = 1; n <= highest; ++n) {
    StoredMessage m;
    if (FindMessageHeader(base, HeaderKey::kNumber, n, m.Header) == 0) continue;
    LineList list;
    ReadMessageText(base, m.Header.FirstBlock, list, true);
    m.Lines = list.lines();
    out.push_back(std::move(m));
  }
  CloseMessageBase(base);
  return out;
}

bool ReplyBbsTest::IsMember(const std::string& subboard, const std::string& name) {
  SharedFile mbr("MSGS/" + subboard + ".MBR");
  EXPECT_TRUE(OpenShared(mbr));
  MemberRecord m;
  const bool found = FindMember(mbr, name, m) > 0;
  CloseShared(mbr);
  return found;
}

// Only the name is filled in, and no user file record is needed for it here.
void ReplyBbsTest::Join(const std::string& subboard, const std::string& name) {
  SharedFile mbr("MSGS/" + subboard + ".MBR");
  ASSERT_TRUE(OpenShared(mbr));
  UserRecord u;
  u.Name = name;
  MemberRecord m;
  EXPECT_GT(JoinSubboard(mbr, u, m), 0);
  CloseShared(mbr);
}

void ReplyBbsTest::WriteWork(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(WriteFileBytes(WorkPath(name), bytes));
}

// Blank rows between text survive as empty lines: "AB", a blank row and "C" give "AB\n\nC". A
// blank screen gives an empty string.
std::string ReplyBbsTest::ScreenText() {
  const platform::LocalScreen& screen = platform::GetLocalScreen();
  std::vector<std::string> rows;
  for (int r = 0; r < platform::kScreenRows; ++r) {
    std::string row = screen.RowText(r);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + rows[i];
  return out;
}

}  // namespace owlgate::testing
