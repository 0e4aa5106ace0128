#include "upload/qwk_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/user_file.h"
#include "door/subboard_table.h"
#include "msgbase/message_base.h"
#include "msgbase/message_save.h"
#include "platform/clock.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "upload/reply_bbs_fixture.h"
#include "upload/reply_import.h"
#include "upload/reply_posting.h"
#include "upload/reply_text.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

using ::owlgate::testing::Padded;
using ::owlgate::testing::ReplyBbsTest;
using Lines = std::vector<std::string>;

const std::string kEnd = "\xE3";

struct QwkReply {
  char Status = ' ';
  std::string To = "ALL";
  std::string From = "ANN READER";
  std::string Subject = "Hello";
  uint16_t Conference = 1;
  std::string Text = "Hi there" + kEnd;
  std::string BlockCount;  // empty: the right count
};

std::string Encode(const QwkReply& r) {
  std::string text = r.Text;
  text.resize((text.size() + 127) / 128 * 128, ' ');
  std::string h(128, ' ');
  h[0] = r.Status;
  h.replace(21, 25, Padded(r.To, 25));
  h.replace(46, 25, Padded(r.From, 25));
  h.replace(71, 25, Padded(r.Subject, 25));
  const std::string count =
      r.BlockCount.empty() ? std::to_string(1 + text.size() / 128) : r.BlockCount;
  h.replace(116, 6, Padded(count, 6));
  h[122] = '\xE1';
  h[123] = static_cast<char>(r.Conference & 0xFF);
  h[124] = static_cast<char>(r.Conference >> 8);
  return h + text;
}

class QwkImportTest : public ReplyBbsTest {
 protected:
  void SetUp() override {
    ReplyBbsTest::SetUp();
    AddSubboard("GENERAL");
    AddSubboard("TECH");
  }
  // Writes MYBBS.MSG (packet header block + replies) and opens it as the
  // unpack step does.
  void WriteReplies(const std::vector<QwkReply>& replies, const std::string& tail = "") {
    std::string file = Padded("MYBBS", 128);
    for (const QwkReply& r : replies) file += Encode(r);
    file += tail;
    WriteWork("MYBBS.MSG", file);
    ASSERT_NO_FATAL_FAILURE(OpenReplyIndex("MYBBS.MSG", ReplyIndexKind::kQwkMessages, 128));
  }
  // WriteReplies, then the import.
  void Import(const std::vector<QwkReply>& replies, const std::string& tail = "") {
    ASSERT_NO_FATAL_FAILURE(WriteReplies(replies, tail));
    ReplyImport import(kPacketQwk, index_, CallerTable(), CallerUser(), summary_);
    ImportQwkReplies(import);
    CloseQwkReply(index_);
  }
  ImportSummary summary_;
};

TEST_F(QwkImportTest, PostsEachReplyIntoItsConference) {
  QwkReply one;
  one.To = "bob sender";
  one.From = "ann reader";
  one.Subject = "A Subject Of 25 Chars Ok!";
  one.Text = "Hello" + kEnd + "World" + kEnd;
  QwkReply two;
  two.Conference = 258;  // high byte not read: conference 2
  two.Subject = "Tech talk";
  two.Text = std::string(100, 'x') + kEnd;
  Import({one, two});

  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  const MessageHeader& h = general[0].Header;
  EXPECT_EQ(h.From, "Ann Reader");  // as USER.SL2 holds it
  EXPECT_EQ(h.To, "BOB SENDER");
  EXPECT_EQ(h.Subject, "A Subject Of 25 Chars Ok!");
  EXPECT_EQ(h.Number, 1);
  EXPECT_EQ(h.ReplyTo, 0);
  EXPECT_EQ((std::vector<int>{h.Year, h.Month, h.Day, h.Hour, h.Minute}),
            (std::vector<int>{26, 12, 22, 10, 30}));
  EXPECT_EQ(general[0].Lines, (Lines{"Hello", "World", std::string(kQwkTagline)}));
  ASSERT_EQ(kQwkTagline.size(), 17u);

  const auto tech = Messages("TECH");
  ASSERT_EQ(tech.size(), 1u);
  EXPECT_EQ(tech[0].Lines,
            (Lines{std::string(74, 'x'), std::string(26, 'x'), std::string(kQwkTagline)}));
  EXPECT_NE(ScreenText().find("Processing Replies...\n.."), std::string::npos) << ScreenText();
}

TEST_F(QwkImportTest, SkipsWhatCannotBePostedAndReadsOnPastIt) {
  AddSubboard(testing::SubboardSetup{"SYSOP", 200});           // level above the caller's 10
  AddSubboard(testing::SubboardSetup{"NEWS", 0, 1u << 3});     // posting needs flag 3
  AddSubboard(testing::SubboardSetup{"HIDDEN", 0, 0, false});  // not in the table
  CallerTable().Entries.push_back(SubboardTableEntry{});
  CallerTable().Entries.back().Name = "GONE";  // in the table, not in the directory
  // Conferences: 1 GENERAL, 2 TECH, 3 SYSOP, 4 NEWS, 5 GONE.
  std::vector<QwkReply> replies(9);
  replies[0].Conference = 0;
  replies[1].Conference = 6;
  replies[2].From = "BOB SENDER";
  replies[3].Conference = 3;
  replies[4].Conference = 4;
  replies[5].Conference = 5;
  replies[6].Status = '*';
  replies[7].Status = '+';
  replies[7].Conference = 2;
  // Comments to the sysop and password-protected replies are not public
  // either.
  for (const char status : {'~', '`', '%', '^', '!', '#', '$'}) {
    replies.emplace_back();
    replies.back().Status = status;
  }
  for (auto& r : replies) r.Text = std::string(300, 's') + kEnd;  // three text blocks each
  replies[8].Conference = 2;
  replies[8].Text = "posted" + kEnd;
  Import(replies);

  EXPECT_TRUE(Messages("GENERAL").empty());
  EXPECT_TRUE(Messages("SYSOP").empty());
  EXPECT_TRUE(Messages("NEWS").empty());
  const auto tech = Messages("TECH");
  ASSERT_EQ(tech.size(), 1u);
  EXPECT_EQ(tech[0].Lines, (Lines{"posted", std::string(kQwkTagline)}));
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

// A reply whose base cannot be opened is counted as not saved, never as
// posted; the next reply to that subboard opens it afresh.
TEST_F(QwkImportTest, AReplyTheBaseDidNotTakeIsNotCountedAsPosted) {
  QwkReply first;
  first.Subject = "Lost";
  QwkReply second;
  second.Subject = "Kept";
  // The first open after the packet's own: the base's .HDR.
  platform::InjectFault({platform::FileOp::kOpen, 2, EACCES});
  Import({first, second});
  platform::ClearFaults();
  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  EXPECT_EQ(general[0].Header.Subject, "Kept");
  EXPECT_EQ(summary_.posted("GENERAL"), 1);
  EXPECT_EQ(summary_.skipped(SkipReason::kNotSaved), 1);
  EXPECT_EQ(summary_.skipped_total(), 1);
}

// Posting n replies in one minute costs O(n) file operations: four times
// the replies read about four times as much, not sixteen, and the base is
// opened once for a run of replies to it, not once per reply.
TEST_F(QwkImportTest, ImportCostGrowsLinearlyWithTheReplies) {
  int subjects = 0;  // every reply has a subject of its own
  const auto measure = [&](int n, uint64_t& reads, uint64_t& opens) {
    std::vector<QwkReply> replies(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      replies[static_cast<size_t>(i)].Subject = std::to_string(++subjects);
    platform::StartCountingFileOps();
    Import(replies);
    reads = platform::FileOpCalls(platform::FileOp::kRead);
    opens = platform::FileOpCalls(platform::FileOp::kOpen);
    platform::ClearFaults();
  };
  uint64_t reads_small = 0, opens_small = 0, reads_large = 0, opens_large = 0;
  // A base of a few windows is read whole by the first saves' windows, so
  // its first replies cost less than any later ones: both measured imports
  // start past that.
  measure(400, reads_small, opens_small);
  measure(120, reads_small, opens_small);
  measure(480, reads_large, opens_large);
  ASSERT_EQ(Messages("GENERAL").size(), 1000u);
  EXPECT_LT(reads_large, 5 * reads_small) << reads_small << " " << reads_large;
  EXPECT_EQ(opens_large, opens_small);
}

// Another node (a forked process with descriptors of its own) posts while
// this import has both bases open: "Other 1" into GENERAL while the import
// waits for TECH's lock, which that node holds, then "Other 2" into TECH
// while the import waits for GENERAL's. Each post needs the lock of a base
// the import keeps open (GENERAL waiting, then TECH waiting), so it lands
// between the import's replies only if the import holds no lock between
// its saves; a held lock leaves both waiting until their retries end.
int OtherNode(int ready_fd) {
  alarm(30);  // never outlives a broken test
  const auto lock = [](SharedFile& f, const std::string& subboard) {
    f.Path = "MSGS/" + subboard + ".HDR";
    return OpenShared(f) && LockHeader(f);
  };
  const auto count = [](const std::string& subboard) {
    MessageBase base;
    const bool opened = OpenMessageBaseAt(base, "MSGS/", subboard, kBasePartHeaders);
    const int32_t n = opened ? base.Header.Count : -1;
    CloseMessageBase(base);
    return n;
  };
  const auto wait_for = [&](const std::string& subboard, int32_t n) {
    for (int i = 0; i < 3000 && count(subboard) < n; ++i) usleep(10000);
    return count(subboard) == n;
  };
  const auto post = [](const std::string& subboard, const std::string& subject) {
    MessageBase base;
    if (!OpenMessageBaseAt(base, "MSGS/", subboard, kBasePartAll)) return false;
    MessageHeader h;
    h.From = "Sam Ito";
    h.To = "All";
    h.Subject = subject;
    h.Year = 26;
    h.Month = 12;
    h.Day = 22;
    LineList lines;
    lines.Append("from another node");
    const bool saved = SaveMessage(base, lines, h) != 0;
    CloseMessageBase(base);
    return saved;
  };
  SharedFile tech, general;
  if (!lock(tech, "TECH")) return 10;
  if (write(ready_fd, "r", 1) != 1) return 11;
  if (!wait_for("GENERAL", 1)) return 12;  // the import's first reply is in
  if (!post("GENERAL", "Other 1")) return 13;
  if (!lock(general, "GENERAL")) return 14;
  CloseShared(tech);
  if (!wait_for("TECH", 1)) return 15;
  if (!post("TECH", "Other 2")) return 16;
  CloseShared(general);
  return 0;
}

// Replies alternating between two subboards open each base once for the
// whole import and are posted in file order, while other nodes post into
// the same bases between them.
TEST_F(QwkImportTest, AlternatingSubboardsOpenEachBaseOnceAndLeaveItUnlockedBetweenReplies) {
  SetMultinode(true);
  // Lock waits take real time, so each side waits for the other's lock.
  std::unique_ptr<platform::Clock> frozen = platform::SetClock(platform::MakeSystemClock());
  std::vector<QwkReply> replies;
  for (const char* subject : {"G1", "T1", "G2", "T2", "G3", "T3"}) {
    replies.emplace_back();
    replies.back().Subject = subject;
    replies.back().Conference = subject[0] == 'G' ? 1 : 2;
    replies.back().Text = std::string("text of ") + subject + kEnd;
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) _exit(OtherNode(ready[1]));
  close(ready[1]);
  const std::string signal = testing::ReadFromFd(ready[0], 1, 20000);
  close(ready[0]);
  if (signal == "r") {
    platform::StartCountingFileOps();
    Import(replies);
  }
  const uint64_t opens = platform::FileOpCalls(platform::FileOp::kOpen);
  platform::ClearFaults();
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  platform::SetClock(std::move(frozen));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other node failed at step " << WEXITSTATUS(status);

  EXPECT_EQ(opens, 1u + 3u + 3u);  // the reply file, then each base's three files once
  const auto subjects = [&](const std::string& subboard) {
    std::vector<std::string> out;
    for (const testing::StoredMessage& m : Messages(subboard)) {
      out.push_back(m.Header.Subject);
      if (m.Header.From != "Sam Ito") {
        EXPECT_EQ(m.Lines, (Lines{"text of " + m.Header.Subject, std::string(kQwkTagline)}));
      }
    }
    return out;
  };
  EXPECT_EQ(subjects("GENERAL"), (Lines{"G1", "Other 1", "G2", "G3"}));
  EXPECT_EQ(subjects("TECH"), (Lines{"T1", "Other 2", "T2", "T3"}));
  EXPECT_EQ(summary_.posted("GENERAL"), 3);
  EXPECT_EQ(summary_.posted("TECH"), 3);
  EXPECT_EQ(summary_.skipped_total(), 0);
}

// Replies to three subboards in turn (A, B, C, A, B, C) are posted with
// the three bases open at once: each base's files are opened once, and at
// the end of the import the import still holds all three, each on
// descriptors of its own that are that subboard's files.
TEST_F(QwkImportTest, RepliesToThreeSubboardsPostWithTheirThreeBasesOpenAtOnce) {
  AddSubboard("CHAT");
  const std::vector<std::string> areas = {"GENERAL", "TECH", "CHAT"};  // entries 1..3
  std::vector<QwkReply> replies;
  for (int round = 1; round <= 2; ++round) {
    for (size_t a = 0; a < areas.size(); ++a) {
      replies.emplace_back();
      replies.back().Conference = static_cast<uint16_t>(a + 1);
      replies.back().Subject = areas[a] + " " + std::to_string(round);
      replies.back().Text = "Text for " + replies.back().Subject + kEnd;
    }
  }
  platform::StartCountingFileOps();
  ASSERT_NO_FATAL_FAILURE(WriteReplies(replies));
  ReplyImport import(kPacketQwk, index_, CallerTable(), CallerUser(), summary_);
  ImportQwkReplies(import);
  const uint64_t opens = platform::FileOpCalls(platform::FileOp::kOpen);
  platform::ClearFaults();
  EXPECT_EQ(opens, 1u + 3u * 3u);  // the reply file, then each base's three files once

  std::set<int> descriptors;
  for (const std::string& area : areas) {
    const MessageBase* base = import.Poster.HeldBase(area);
    ASSERT_NE(base, nullptr) << area << " is no longer held";
    EXPECT_EQ(base->Name, area);
    const std::pair<const SharedFile*, const char*> files[] = {
        {&base->Hdr, ".HDR"}, {&base->Msg, ".MSG"}, {&base->Mbr, ".MBR"}};
    for (const auto& [file, extension] : files) {
      ASSERT_TRUE(file->Open) << area << extension;
      EXPECT_TRUE(descriptors.insert(file->File.fd()).second) << area << extension;
      struct stat held {};
      struct stat named {};
      ASSERT_EQ(fstat(file->File.fd(), &held), 0);
      ASSERT_EQ(stat(("MSGS/" + area + extension).c_str(), &named), 0);
      EXPECT_TRUE(held.st_dev == named.st_dev && held.st_ino == named.st_ino)
          << area << extension << " is held on another file";
    }
  }
  CloseQwkReply(index_);

  for (const std::string& area : areas) {
    const std::vector<testing::StoredMessage> stored = Messages(area);
    ASSERT_EQ(stored.size(), 2u) << area;
    for (int round = 1; round <= 2; ++round) {
      const testing::StoredMessage& m = stored[static_cast<size_t>(round - 1)];
      const std::string subject = area + " " + std::to_string(round);
      EXPECT_EQ(m.Header.Subject, subject);
      EXPECT_EQ(m.Header.From, "Ann Reader");
      EXPECT_EQ(m.Lines, (Lines{"Text for " + subject, std::string(kQwkTagline)})) << subject;
    }
    EXPECT_EQ(summary_.posted(area), 2) << area;
  }
  EXPECT_EQ(summary_.skipped_total(), 0);
}

// More subboards than bases may stay open: the one used longest ago is
// closed to make room and opened again when a later reply names it; every
// reply still lands in its own subboard.
TEST_F(QwkImportTest, PastTheOpenBaseBoundTheLeastRecentlyUsedBaseIsClosed) {
  const size_t bound = ReplyPoster::kOpenBaseBound;
  for (size_t i = 2; i < bound + 1; ++i) AddSubboard("AREA" + std::to_string(i));
  // Conferences 1 .. bound + 1, then 1 again: by then its base was closed.
  std::vector<QwkReply> replies(bound + 2);
  for (size_t i = 0; i < replies.size(); ++i) {
    replies[i].Conference = static_cast<uint16_t>(i % (bound + 1) + 1);
    replies[i].Subject = "R" + std::to_string(i);
  }
  platform::StartCountingFileOps();
  Import(replies);
  const uint64_t opens = platform::FileOpCalls(platform::FileOp::kOpen);
  platform::ClearFaults();
  EXPECT_EQ(opens, 1 + 3 * (bound + 2));
  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 2u);
  EXPECT_EQ(general[0].Header.Subject, "R0");
  EXPECT_EQ(general[1].Header.Subject, "R" + std::to_string(bound + 1));
  for (size_t i = 1; i <= bound; ++i) {
    const auto messages = Messages(CallerTable().Entry(static_cast<int>(i + 1)).Name);
    ASSERT_EQ(messages.size(), 1u) << i;
    EXPECT_EQ(messages[0].Header.Subject, "R" + std::to_string(i));
  }
  EXPECT_EQ(summary_.posted_total(), static_cast<int>(bound + 2));
}

// The reply file is read through a window of its own: replies of every
// length, many lying across the window's edges, keep their texts whole.
TEST_F(QwkImportTest, RepliesAcrossTheReadWindowKeepTheirTexts) {
  std::vector<QwkReply> replies;
  std::vector<Lines> want;
  size_t bytes = 0;
  for (int i = 0; bytes < 300 * 1024; ++i) {
    // 1 to 300 lines of 60 to 72 characters: up to about 170 blocks.
    const int lines = 1 + (i * 37) % 300;
    replies.emplace_back();
    replies.back().Subject = "R" + std::to_string(i);
    replies.back().Text.clear();
    want.emplace_back();
    for (int l = 0; l < lines; ++l) {
      std::string line = std::to_string(i) + ":" + std::to_string(l) + " ";
      line.resize(60 + static_cast<size_t>((i + l) % 13), static_cast<char>('a' + l % 26));
      replies.back().Text += line + kEnd;
      want.back().push_back(line);
    }
    want.back().push_back(std::string(kQwkTagline));
    bytes += 128 + replies.back().Text.size();
  }
  Import(replies);
  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), replies.size());
  for (size_t i = 0; i < general.size(); ++i) {
    EXPECT_EQ(general[i].Header.Subject, replies[i].Subject);
    EXPECT_EQ(general[i].Lines, want[i]) << i;
  }
}

TEST_F(QwkImportTest, TheCallersPostingFlagsLetTheReplyIn) {
  AddSubboard(testing::SubboardSetup{"NEWS", 0, 1u << 3});
  CallerUser().AccessFlags = 1u << 3;
  QwkReply r;
  r.Conference = 3;
  Import({r});
  EXPECT_EQ(Messages("NEWS").size(), 1u);
}

TEST_F(QwkImportTest, BlockCountsThatLieEndCleanly) {
  QwkReply ok;
  ok.Text = "first" + kEnd;
  QwkReply not_a_number;  // n = 0: its text block is read as the next header
  not_a_number.BlockCount = "x";
  not_a_number.Text = Padded("ignored", 128);
  QwkReply huge;
  huge.BlockCount = "999999";
  huge.Text = "never posted" + kEnd;
  Import({ok, not_a_number, huge});
  const auto general = Messages("GENERAL");
  // "ok"; the reply without a number posted with its tagline only (its text
  // block, read as the next header, names no conference); nothing of the
  // reply whose count runs past the end of the file.
  ASSERT_EQ(general.size(), 2u);
  EXPECT_EQ(general[0].Lines, (Lines{"first", std::string(kQwkTagline)}));
  EXPECT_EQ(general[1].Lines, (Lines{std::string(kQwkTagline)}));
}

TEST_F(QwkImportTest, ALongReplyIsCutLeavingRoomForTheTagline) {
  QwkReply r;
  r.Text.clear();
  for (int i = 0; i < 600; ++i) r.Text += "l" + std::to_string(i) + kEnd;
  Import({r});
  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  ASSERT_EQ(general[0].Lines.size(), 400u);
  EXPECT_EQ(general[0].Lines[398], "l398");
  EXPECT_EQ(general[0].Lines[399], std::string(kQwkTagline));
}

// Header lines at the start of the text replace the header's fields and
// are taken off the text; the packets have no TOREADER/TODOOR files, so
// this is what a plain QWK reader sends too.
TEST_F(QwkImportTest, HeaderLinesAtTheStartOfTheTextReplaceTheFields) {
  const std::string s40 = "Forty characters of subject, all of them";
  const std::string s71(71, 'v');
  const std::string s72(72, 'w');
  struct Case {
    const char* What;
    std::string Text;
    bool Posted;
    std::string From, To, Subject;
    Lines Body;
  } cases[] = {
      {"a long subject, then the empty line",
       "Subject: " + s40 + kEnd + kEnd + "Body" + kEnd,
       true,
       "Ann Reader",
       "ALL",
       s40,
       {"Body"}},
      {"each keyword, any order and case, blanks skipped",
       "to:   Bob Sender  " + kEnd + "FROM:Ann Reader" + kEnd + "sUbJeCt: Mixed" + kEnd + kEnd +
           "Body" + kEnd,
       true,
       "Ann Reader",
       "Bob Sender",
       "Mixed",
       {"Body"}},
      {"no empty line after them",
       "Subject: Short" + kEnd + "Body" + kEnd,
       true,
       "Ann Reader",
       "ALL",
       "Short",
       {"Body"}},
      {"CR LF bytes inside the lines are not part of them",
       "Subject: Crlf\r\n" + kEnd + "\r\n" + kEnd + "Body" + kEnd,
       true,
       "Ann Reader",
       "ALL",
       "Crlf",
       {"Body"}},
      {"71 characters is a value, cut to the base's 40",
       "Subject: " + s71 + kEnd + "B" + kEnd,
       true,
       "Ann Reader",
       "ALL",
       s71.substr(0, 40),
       {"B"}},
      {"72 characters is text",
       "Subject: " + s72 + kEnd + "B" + kEnd,
       true,
       "Ann Reader",
       "ALL",
       "Hello",
       {("Subject: " + s72).substr(0, 74), ("Subject: " + s72).substr(74), "B"}},
      {"names cut to 25",
       "To: " + std::string(30, 't') + kEnd,
       true,
       "Ann Reader",
       std::string(25, 't'),
       "Hello",
       {}},
      {"a line after the text is text",
       "Body" + kEnd + "Subject: Late" + kEnd,
       true,
       "Ann Reader",
       "ALL",
       "Hello",
       {"Body", "Subject: Late"}},
      {"a From that is not the caller",
       "From: Bob Sender" + kEnd + kEnd + "Body" + kEnd,
       false,
       "",
       "",
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const size_t before = Messages("GENERAL").size();
    QwkReply r;
    r.Text = c.Text;
    Import({r});
    const auto general = Messages("GENERAL");
    if (!c.Posted) {
      EXPECT_EQ(general.size(), before);
      continue;
    }
    ASSERT_EQ(general.size(), before + 1);
    const testing::StoredMessage& m = general.back();
    EXPECT_EQ(m.Header.From, c.From);
    EXPECT_EQ(m.Header.To, c.To);
    EXPECT_EQ(m.Header.Subject, c.Subject);
    Lines expected = c.Body;
    expected.push_back(std::string(kQwkTagline));
    EXPECT_EQ(m.Lines, expected);
  }
}

// Membership changes of a QWK packet: control replies (To OWLGATE, subject
// ADD or DROP) and TODOOR.EXT lines, never posted.
class QwkOfflineConfigTest : public QwkImportTest {
 protected:
  void SetUp() override {
    QwkImportTest::SetUp();
    // Conferences: 1 GENERAL, 2 TECH, 3 SYSOP (above the caller's level),
    // 4 NEWS (readable, not postable).
    AddSubboard(testing::SubboardSetup{"SYSOP", 200});
    AddSubboard(testing::SubboardSetup{"NEWS", 0, 1u << 3});
    Join("GENERAL", "Ann Reader");
    Join("NEWS", "Ann Reader");
  }
  static QwkReply Control(uint16_t conference, const std::string& subject,
                          const std::string& to = "OWLGATE") {
    QwkReply r;
    r.To = to;
    r.Subject = subject;
    r.Conference = conference;
    r.Text.clear();
    return r;
  }
  std::vector<bool> Memberships() {
    std::vector<bool> out;
    for (const char* s : {"GENERAL", "TECH", "SYSOP", "NEWS"})
      out.push_back(IsMember(s, "Ann Reader"));
    return out;
  }
  bool NothingPosted() {
    for (const char* s : {"GENERAL", "TECH", "SYSOP", "NEWS"})
      if (!Messages(s).empty()) return false;
    return true;
  }
};

TEST_F(QwkOfflineConfigTest, ControlRepliesJoinAndLeaveAndAreNeverPosted) {
  QwkReply not_mine = Control(3, "ADD");
  not_mine.From = "BOB SENDER";
  QwkReply with_text = Control(2, "add", "owlgate");
  with_text.Text = "some text" + kEnd;
  Import({with_text,             // join TECH (letter case aside, text or not)
          Control(4, "DROP"),    // leave NEWS: reading is enough
          Control(3, "ADD"),     // SYSOP: no access, unchanged
          Control(9, "ADD"),     // no such conference
          Control(1, "REMOVE"),  // not a control subject: an ordinary reply
          not_mine});            // another's name: neither applied nor posted
  EXPECT_EQ(Memberships(), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(summary_.joined(), 1);
  EXPECT_EQ(summary_.left(), 1);
  EXPECT_EQ(summary_.skipped(SkipReason::kNotFromCaller), 1);
  EXPECT_EQ(summary_.posted_total(), 1);
  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  EXPECT_EQ(general[0].Header.Subject, "REMOVE");
  EXPECT_TRUE(Messages("TECH").empty());
  EXPECT_TRUE(Messages("NEWS").empty());
  EXPECT_TRUE(Messages("SYSOP").empty());
  const std::string screen = ScreenText();
  EXPECT_NE(screen.find("Scanning your new configuration...\n\nTECH... joining\nNEWS... unjoining"),
            std::string::npos)
      << screen;
}

TEST_F(QwkOfflineConfigTest, ToDoorLinesJoinAndLeave) {
  WriteWork("TODOOR.EXT",
            "AREA 2 a\r\n"   // join TECH
            "area 1 D\r\n"   // leave GENERAL (keyword in any case)
            "AREA 3 p\r\n"   // SYSOP: no access
            "AREA 77 g\r\n"  // no such conference
            "AREA 4 d\r\n"   // the flag's case counts: not a leave
            "AREA 4\r\n"     // no flags
            "RESET\r\n"
            "AREA x a\r\n" +
                std::string(300, 'A') + "\r\n" +
                "AREA 4 D");  // the last line without its line end: leave NEWS
  Import({});
  EXPECT_EQ(Memberships(), (std::vector<bool>{false, true, false, false}));
  EXPECT_TRUE(NothingPosted());
  EXPECT_EQ(summary_.joined(), 1);
  EXPECT_EQ(summary_.left(), 2);
  const std::string screen = ScreenText();
  EXPECT_NE(screen.find("Scanning your new configuration...\n\nGENERAL... unjoining\n"
                        "TECH... joining\nNEWS... unjoining"),
            std::string::npos)
      << screen;
}

TEST_F(QwkOfflineConfigTest, NoRequestsShowNothing) {
  WriteWork("TODOOR.EXT", "AREA 1 x\r\n");
  QwkReply r;
  Import({r});
  EXPECT_EQ(ScreenText().find("Scanning"), std::string::npos);
  EXPECT_EQ(Memberships(), (std::vector<bool>{true, false, false, true}));
}

TEST_F(QwkImportTest, OnlyThePacketHeaderMeansNothingPosted) {
  Import({});
  EXPECT_TRUE(Messages("GENERAL").empty());
  EXPECT_EQ(ScreenText(), "\nProcessing Replies...");
}

}  // namespace
}  // namespace owlgate
