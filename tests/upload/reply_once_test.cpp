// Posting one reply (the seam both imports share): the message it answers
// becomes its thread, its names take the case the BBS stores, and a reply
// the subboard already holds among its newest messages is not posted again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/user_file.h"
#include "msgbase/message_base.h"
#include "msgbase/message_save.h"
#include "msgbase/thread_check.h"
#include "platform/fault_injection.h"
#include "upload/duplicate_reply.h"
#include "upload/reply_bbs_fixture.h"
#include "upload/reply_posting.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

using ::owlgate::testing::ReplyBbsTest;
using ::owlgate::testing::StoredMessage;
using Lines = std::vector<std::string>;

class ReplyOnceTest : public ReplyBbsTest {
 protected:
  void SetUp() override {
    ReplyBbsTest::SetUp();
    AddSubboard("GENERAL");
    // USER.SL2 with the caller and one other user, names in their case.
    ASSERT_EQ(
        CreateSharedFile("USER.SL2", kUserRecordBufferSize, static_cast<int32_t>(kFileHeaderSize)),
        0);
    ASSERT_TRUE(OpenUserFile());
    for (const char* name : {"Ann Reader", "Sam Ito"}) {
      UserRecord u;
      u.Name = name;
      std::vector<uint8_t> buf(kUserRecordBufferSize, 0);
      EncodeUserRecord(u, buf);
      WriteRecord(UserFile(), AllocateRecord(UserFile()), buf);
    }
  }

  // A message by someone else, saved straight into the base; its number.
  int32_t Original(const std::string& from, const std::string& subject = "Topic",
                   const Lines& text = {"Original text"}) {
    MessageBase base;
    EXPECT_TRUE(OpenMessageBaseAt(base, "MSGS/", "GENERAL", kBasePartAll));
    MessageHeader h;
    h.From = from;
    h.To = "All";
    h.Subject = subject;
    h.Year = 26;
    h.Month = 12;
    h.Day = 21;
    LineList lines;
    for (const std::string& l : text) lines.Append(l);
    EXPECT_NE(SaveMessage(base, lines, h), 0);
    CloseMessageBase(base);
    return h.Number;
  }

  // One reply through ReplyPoster, as the imports post it: a poster of its
  // own (one import), or `poster` (the next reply of one import).
  void Post(const std::string& to, const std::string& subject, const Lines& text,
            int32_t original = 0, std::string_view tagline = kQwkTagline,
            ReplyPoster* poster_of_import = nullptr) {
    ReplyPoster own(summary_, CallerUser());
    ReplyPoster& poster = poster_of_import != nullptr ? *poster_of_import : own;
    ASSERT_TRUE(poster.Open("GENERAL", "ANN READER"));
    MessageHeader h = NewReplyHeader("ANN READER", to, subject);
    h.Year = 26;
    h.Month = 12;
    h.Day = 22;
    LineList list;
    FillReplyLines(list, text, tagline);
    poster.Save(list, h, original);
  }

  const StoredMessage* ByNumber(const std::vector<StoredMessage>& all, int32_t n) {
    for (const StoredMessage& m : all)
      if (m.Header.Number == n) return &m;
    return nullptr;
  }

  ImportSummary summary_;
};

TEST_F(ReplyOnceTest, RepliesAnswerTheirOriginalInTheNamesTheBbsStores) {
  const int32_t bob = Original("Bob Sender");
  const int32_t lee = Original("Lee Park");
  struct Case {
    std::string To;
    int32_t Original;
    std::string WantTo;
    int32_t WantOriginal;  // 0: a thread of its own
  };
  const std::vector<Case> cases = {
      {"BOB SENDER", bob, "Bob Sender", bob},  // the original's From
      {"BOB SENDER", lee, "BOB SENDER", lee},  // neither its original's From nor a user
      {"SAM ITO", 0, "Sam Ito", 0},            // a user
      {"SAM ITO", bob, "Sam Ito", bob},
      {"bob sender", bob, "bob sender", bob},  // written in the reader's own case (a To: line)
      {"ALL", lee, "ALL", lee},
      {"NOBODY HERE", 77, "NOBODY HERE", 0},  // no message 77
  };
  for (size_t i = 0; i < cases.size(); ++i)
    Post(cases[i].To, "Reply " + std::to_string(i), {"text"}, cases[i].Original);
  EXPECT_EQ(summary_.posted_total(), static_cast<int>(cases.size()));

  const std::vector<StoredMessage> all = Messages("GENERAL");
  ASSERT_EQ(all.size(), 2 + cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const MessageHeader& h = all[2 + i].Header;
    EXPECT_EQ(h.From, "Ann Reader");
    EXPECT_EQ(h.To, cases[i].WantTo);
    const StoredMessage* original = ByNumber(all, cases[i].WantOriginal);
    EXPECT_EQ(h.ReplyTo, original ? original->Header.DateKey : 0);
    EXPECT_EQ(h.ThreadFirst, original ? original->Header.ThreadFirst : h.DateKey);
  }
  EXPECT_EQ(ByNumber(all, bob)->Header.ReplyCount, 3);
  EXPECT_EQ(ByNumber(all, lee)->Header.ReplyCount, 2);
  std::vector<MessageHeader> headers(1);
  std::vector<bool> member(1, false);
  MessageBase base;
  ASSERT_TRUE(OpenMessageBaseAt(base, "MSGS/", "GENERAL", kBasePartAll));
  for (int32_t r = 1; r <= HeaderRecordCount(base); ++r) {
    headers.emplace_back();
    ReadHeaderRecord(base, r, headers.back());
    member.push_back(headers.back().Status == kRecordStatusInUse);
  }
  CloseMessageBase(base);
  EXPECT_TRUE(CheckThreads(headers, member).empty());
}

// One import reads USER.SL2 once per name its replies are addressed to,
// not once per reply: a pass over a big user file costs a read per user.
TEST_F(ReplyOnceTest, EachNameIsLookedUpInTheUserFileOncePerImport) {
  constexpr int kUsers = 1000;
  std::vector<uint8_t> buf(kUserRecordBufferSize, 0);
  for (int i = 0; i < kUsers; ++i) {
    UserRecord u;
    u.Name = i + 1 < kUsers ? "User " + std::to_string(i) : "Zed Last";
    EncodeUserRecord(u, buf);
    WriteRecord(UserFile(), AllocateRecord(UserFile()), buf);
  }
  ReplyPoster poster(summary_, CallerUser());
  Post("ZED LAST", "First", {"text"}, 0, kQwkTagline, &poster);
  Post("ALL", "First", {"text"}, 0, kQwkTagline, &poster);
  platform::StartCountingFileOps();
  for (int i = 0; i < 10; ++i) {
    Post("ZED LAST", "Again " + std::to_string(i), {"text"}, 0, kQwkTagline, &poster);
    Post("ALL", "Again " + std::to_string(i), {"text"}, 0, kQwkTagline, &poster);
  }
  const uint64_t reads = platform::FileOpCalls(platform::FileOp::kRead);
  platform::ClearFaults();
  EXPECT_LT(reads, static_cast<uint64_t>(kUsers)) << "20 replies read less than one pass";
  const std::vector<StoredMessage> all = Messages("GENERAL");
  ASSERT_EQ(all.size(), 22u);
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i].Header.To, i % 2 == 0 ? "Zed Last" : "ALL") << i;
}

TEST_F(ReplyOnceTest, AReplyTheSubboardHoldsIsNotPostedAgain) {
  const Lines text = {"First line", "", "Second line"};
  // Another caller's message with the same subject and text is no reason.
  Original("Bob Sender", "Same subject",
           Lines{"First line", "", "Second line", " \xFE  Owlgate v1.00"});
  Post("SAM ITO", "Same subject", text);
  ASSERT_EQ(summary_.posted_total(), 1);
  struct Case {
    const char* What;
    std::string To, Subject;
    Lines Text;
    std::string_view Tagline;
    bool Duplicate;
  };
  const std::vector<Case> cases = {
      {"the same reply", "SAM ITO", "Same subject", text, kQwkTagline, true},
      {"the recipient in other letter case", "sam ito", "Same subject", text, kQwkTagline, true},
      {"from a Blue Wave packet (other tagline)", "SAM ITO", "Same subject", text, kBlueWaveTagline,
       true},
      {"one more line",
       "SAM ITO",
       "Same subject",
       {"First line", "", "Second line", "P.S."},
       kQwkTagline,
       false},
      {"one line less", "SAM ITO", "Same subject", {"First line", ""}, kQwkTagline, false},
      {"another subject", "SAM ITO", "Same subject!", text, kQwkTagline, false},
      {"another recipient", "ALL", "Same subject", text, kQwkTagline, false},
  };
  int posted = 1, duplicates = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Post(c.To, c.Subject, c.Text, 0, c.Tagline);
    posted += !c.Duplicate;
    duplicates += c.Duplicate;
    EXPECT_EQ(summary_.posted_total(), posted);
    EXPECT_EQ(summary_.skipped(SkipReason::kDuplicate), duplicates);
  }
  EXPECT_EQ(Messages("GENERAL").size(), 1u + static_cast<size_t>(posted));
  EXPECT_NE(summary_.SkippedText().find("3 duplicate, posted before"), std::string::npos)
      << summary_.SkippedText();
}

// Another node's saves between the replies of one import (straight into the
// files of the base the import holds open) move the window on.
TEST_F(ReplyOnceTest, TheWindowFollowsTheBaseThroughOneImport) {
  ReplyPoster poster(summary_, CallerUser());
  auto other_node_saves = [&](int n) {
    MessageBase base;
    ASSERT_TRUE(OpenMessageBaseAt(base, "MSGS/", "GENERAL", kBasePartAll));
    for (int i = 0; i < n; ++i) {
      MessageHeader h;
      h.From = "Bob Sender";
      h.Subject = "Other";
      h.Year = 26;
      h.Month = 12;
      h.Day = 22;
      LineList lines;
      lines.Append("elsewhere");
      ASSERT_NE(SaveMessage(base, lines, h), 0);
    }
  };
  Post("ALL", "Once", {"the text"}, 0, kQwkTagline, &poster);
  other_node_saves(kDuplicateWindow - 1);
  Post("ALL", "Once", {"the text"}, 0, kQwkTagline, &poster);  // the oldest of the window
  EXPECT_EQ(summary_.skipped(SkipReason::kDuplicate), 1);
  other_node_saves(1);
  Post("ALL", "Once", {"the text"}, 0, kQwkTagline, &poster);  // out of the window
  EXPECT_EQ(summary_.posted_total(), 2);
  Post("ALL", "Once", {"the text"}, 0, kQwkTagline, &poster);  // the one just posted
  EXPECT_EQ(summary_.skipped(SkipReason::kDuplicate), 2);
  EXPECT_EQ(summary_.posted_total(), 2);
}

TEST_F(ReplyOnceTest, OnlyTheNewestMessagesAreSearched) {
  Post("ALL", "Once", {"the text"});
  for (int i = 1; i < kDuplicateWindow; ++i) Original("Bob Sender", "Other " + std::to_string(i));
  // The reply is the oldest of the newest kDuplicateWindow messages.
  Post("ALL", "Once", {"the text"});
  EXPECT_EQ(summary_.skipped(SkipReason::kDuplicate), 1);
  Original("Bob Sender", "One more");
  Post("ALL", "Once", {"the text"});
  EXPECT_EQ(summary_.skipped(SkipReason::kDuplicate), 1);
  EXPECT_EQ(summary_.posted_total(), 2);
}

}  // namespace
}  // namespace owlgate
