#include "upload/qwk_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/user_file.h"
#include "platform/file.h"
#include "session/state/subboard_table.h"
#include "upload/reply_bbs_fixture.h"
#include "upload/reply_text.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

using ::owlgate::testing::Padded;
using ::owlgate::testing::ReplyBbsTest;
using Lines = std::vector<std::string>;

const std::string kEnd = "\xE3";

struct QwkReply {
  char status = ' ';
  std::string to = "ALL";
  std::string from = "ANN READER";
  std::string subject = "Hello";
  uint16_t conference = 1;
  std::string text = "Hi there" + kEnd;
  std::string block_count;  // empty: the right count
};

std::string Encode(const QwkReply& r) {
  std::string text = r.text;
  text.resize((text.size() + 127) / 128 * 128, ' ');
  std::string h(128, ' ');
  h[0] = r.status;
  h.replace(21, 25, Padded(r.to, 25));
  h.replace(46, 25, Padded(r.from, 25));
  h.replace(71, 25, Padded(r.subject, 25));
  const std::string count =
      r.block_count.empty() ? std::to_string(1 + text.size() / 128) : r.block_count;
  h.replace(116, 6, Padded(count, 6));
  h[122] = '\xE1';
  h[123] = static_cast<char>(r.conference & 0xFF);
  h[124] = static_cast<char>(r.conference >> 8);
  return h + text;
}

class QwkImportTest : public ReplyBbsTest {
 protected:
  void SetUp() override {
    ReplyBbsTest::SetUp();
    AddSubboard("GENERAL");
    AddSubboard("TECH");
  }
  // Writes MYBBS.MSG (packet header block + replies), opens it as the
  // unpack step does, and imports.
  void Import(const std::vector<QwkReply>& replies, const std::string& tail = "") {
    std::string file = Padded("MYBBS", 128);
    for (const QwkReply& r : replies) file += Encode(r);
    file += tail;
    WriteWork("MYBBS.MSG", file);
    ReplyIndexFile& index = ReplyIndex();
    ASSERT_EQ(index.file.Open(WorkPath("MYBBS.MSG")), 0);
    index.size = static_cast<int64_t>(file.size());
    index.kind = ReplyIndexKind::kQwkMessages;
    ASSERT_EQ(index.file.Seek(128), 0);
    ImportQwkReplies(summary_);
    CloseQwkReply();
  }
  ImportSummary summary_;
};

TEST_F(QwkImportTest, PostsEachReplyIntoItsConference) {
  QwkReply one;
  one.to = "bob sender";
  one.from = "ann reader";
  one.subject = "A Subject Of 25 Chars Ok!";
  one.text = "Hello" + kEnd + "World" + kEnd;
  QwkReply two;
  two.conference = 258;  // high byte not read: conference 2
  two.subject = "Tech talk";
  two.text = std::string(100, 'x') + kEnd;
  Import({one, two});

  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  const MessageHeader& h = general[0].header;
  EXPECT_EQ(h.From, "ANN READER");
  EXPECT_EQ(h.To, "BOB SENDER");
  EXPECT_EQ(h.Subject, "A Subject Of 25 Chars Ok!");
  EXPECT_EQ(h.Number, 1);
  EXPECT_EQ(h.ReplyTo, 0);
  EXPECT_EQ((std::vector<int>{h.Year, h.Month, h.Day, h.Hour, h.Minute}),
            (std::vector<int>{26, 12, 22, 10, 30}));
  EXPECT_EQ(general[0].lines, (Lines{"Hello", "World", std::string(kQwkTagline)}));
  ASSERT_EQ(kQwkTagline.size(), 17u);

  const auto tech = Messages("TECH");
  ASSERT_EQ(tech.size(), 1u);
  EXPECT_EQ(tech[0].lines,
            (Lines{std::string(74, 'x'), std::string(26, 'x'), std::string(kQwkTagline)}));
  EXPECT_NE(ScreenText().find("Processing Replies...\n.."), std::string::npos) << ScreenText();
}

TEST_F(QwkImportTest, SkipsWhatCannotBePostedAndReadsOnPastIt) {
  AddSubboard(testing::SubboardSetup{"SYSOP", 200});           // level above the caller's 10
  AddSubboard(testing::SubboardSetup{"NEWS", 0, 1u << 3});     // posting needs flag 3
  AddSubboard(testing::SubboardSetup{"HIDDEN", 0, 0, false});  // not in the table
  Table().entries.push_back(SubboardTableEntry{});
  Table().entries.back().Name = "GONE";  // in the table, not in the directory
  // Conferences: 1 GENERAL, 2 TECH, 3 SYSOP, 4 NEWS, 5 GONE.
  std::vector<QwkReply> replies(9);
  replies[0].conference = 0;
  replies[1].conference = 6;
  replies[2].from = "BOB SENDER";
  replies[3].conference = 3;
  replies[4].conference = 4;
  replies[5].conference = 5;
  replies[6].status = '*';
  replies[7].status = '+';
  replies[7].conference = 2;
  // Comments to the sysop and password-protected replies are not public
  // either.
  for (const char status : {'~', '`', '%', '^', '!', '#', '$'}) {
    replies.emplace_back();
    replies.back().status = status;
  }
  for (auto& r : replies) r.text = std::string(300, 's') + kEnd;  // three text blocks each
  replies[8].conference = 2;
  replies[8].text = "posted" + kEnd;
  Import(replies);

  EXPECT_TRUE(Messages("GENERAL").empty());
  EXPECT_TRUE(Messages("SYSOP").empty());
  EXPECT_TRUE(Messages("NEWS").empty());
  const auto tech = Messages("TECH");
  ASSERT_EQ(tech.size(), 1u);
  EXPECT_EQ(tech[0].lines, (Lines{"posted", std::string(kQwkTagline)}));
  EXPECT_NE(ScreenText().find("Processing Replies...\n."), std::string::npos) << ScreenText();
  EXPECT_EQ(summary_.posted_total(), 1);
  EXPECT_EQ(summary_.posted("TECH"), 1);
  const std::vector<std::pair<SkipReason, int>> skipped = {
      {SkipReason::kUnknownArea, 3}, {SkipReason::kNotFromCaller, 1},
      {SkipReason::kNoAccess, 1},    {SkipReason::kNoPostingRight, 1},
      {SkipReason::kPrivate, 9},     {SkipReason::kMissingText, 0},
      {SkipReason::kNotSaved, 0}};
  for (const auto& [reason, n] : skipped)
    EXPECT_EQ(summary_.skipped(reason), n) << SkipReasonText(reason);
  EXPECT_EQ(summary_.skipped_total(), 15);
}

TEST_F(QwkImportTest, TheCallersPostingFlagsLetTheReplyIn) {
  AddSubboard(testing::SubboardSetup{"NEWS", 0, 1u << 3});
  CallerUser().AccessFlags = 1u << 3;
  QwkReply r;
  r.conference = 3;
  Import({r});
  EXPECT_EQ(Messages("NEWS").size(), 1u);
}

TEST_F(QwkImportTest, BlockCountsThatLieEndCleanly) {
  QwkReply ok;
  ok.text = "first" + kEnd;
  QwkReply not_a_number;  // n = 0: its text block is read as the next header
  not_a_number.block_count = "x";
  not_a_number.text = Padded("ignored", 128);
  QwkReply huge;
  huge.block_count = "999999";
  huge.text = "never posted" + kEnd;
  Import({ok, not_a_number, huge});
  const auto general = Messages("GENERAL");
  // "ok"; the reply without a number posted with its tagline only (its text
  // block, read as the next header, names no conference); nothing of the
  // reply whose count runs past the end of the file.
  ASSERT_EQ(general.size(), 2u);
  EXPECT_EQ(general[0].lines, (Lines{"first", std::string(kQwkTagline)}));
  EXPECT_EQ(general[1].lines, (Lines{std::string(kQwkTagline)}));
}

TEST_F(QwkImportTest, ALongReplyIsCutLeavingRoomForTheTagline) {
  QwkReply r;
  r.text.clear();
  for (int i = 0; i < 600; ++i) r.text += "l" + std::to_string(i) + kEnd;
  Import({r});
  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  ASSERT_EQ(general[0].lines.size(), 400u);
  EXPECT_EQ(general[0].lines[398], "l398");
  EXPECT_EQ(general[0].lines[399], std::string(kQwkTagline));
}

TEST_F(QwkImportTest, OnlyThePacketHeaderMeansNothingPosted) {
  Import({});
  EXPECT_TRUE(Messages("GENERAL").empty());
  EXPECT_EQ(ScreenText(), "\nProcessing Replies...");
}

}  // namespace
}  // namespace owlgate
