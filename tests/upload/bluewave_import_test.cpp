/*
 * Runs the import of Blue Wave replies end to end. A test puts reply texts into the work directory
 * and encodes an index of records that name them, as UPI or as UPL. It then opens the index, lets
 * ImportBlueWaveReplies go through the records, and closes it. Results are read back from the
 * subboards with Messages, from the counts in summary_ and from the local screen. The texts must
 * be written before the import, because a record holds just a file name. The last test drives the
 * progress bar alone.
 */
#include "upload/bluewave_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/door_flags.h"
#include "packet/bluewave_reply_records.h"
#include "platform/screen.h"
#include "terminal/progress.h"
#include "upload/reply_bbs_fixture.h"
#include "upload/reply_import.h"
#include "upload/reply_text.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

using ::owlgate::testing::ReplyBbsTest;
using Lines = std::vector<std::string>;

const std::string kTag(kBlueWaveTagline);

UpiRecord Reply(const std::string& file, const std::string& area = "GENERAL") {
  UpiRecord r;
  r.From = "ann reader";
  r.To = "all";
  r.Subject = "Blue subject";
  r.UnixDate = 1766400000u;  // 2025-12-22
  r.FileName = file;
  r.AreaTag = area;
  return r;
}

class BlueWaveImportTest : public ReplyBbsTest {
 protected:
  void SetUp() override {
    ReplyBbsTest::SetUp();
    AddSubboard("GENERAL");
    AddSubboard("TECH");
  }
  // Builds header, whole records and then tail, so a test can leave an incomplete record at the
  // end. The header is filler, since the start of the records is passed to OpenReplyIndex. Counts
  // go into summary_, which this helper never resets: a second call in the same test would add to
  // the first.
  void ImportUpi(const std::vector<UpiRecord>& records, const std::string& tail = "") {
    std::string file(kUpiHeaderSize, 'h');
    for (const UpiRecord& r : records) {
      std::vector<uint8_t> b(kUpiRecordSize);
      EncodeUpiRecord(r, b);
      file.append(b.begin(), b.end());
    }
    WriteWork("MYBBS.UPI", file + tail);
    // A fatal failure inside OpenReplyIndex would only leave that function; the macro also returns
    // from here, so nothing is imported from an index that did not open.
    ASSERT_NO_FATAL_FAILURE(OpenReplyIndex("MYBBS.UPI", ReplyIndexKind::kUpi, kUpiHeaderSize));
    ReplyImport import(kPacketBlueWave, index_, CallerTable(), CallerUser(), summary_);
    ImportBlueWaveReplies(import);
    CloseBlueWaveReply(index_);
  }
  ImportSummary summary_;
};

TEST_F(BlueWaveImportTest, PostsRepliesWithTheirTextDateAndTagline) {
  // Covers three text rules at once: the leading tab becomes seven spaces, the 90-character line
  // is cut to 76 with no wrapping of the other 14, and the 0x1A byte ends the text, so " junk" is
  // not posted.
  WriteWork("R1.TXT", "\tIndented\r\n" + std::string(90, 'n') + "\r\nend\r\n\x1A junk");
  WriteWork("R2.TXT", "Tech reply\r\n");
  UpiRecord r1 = Reply("R1.TXT");
  r1.To = "bob sender";
  r1.Subject = std::string(50, 'S') + "tail";
  r1.UnixDate = 0;
  UpiRecord r2 = Reply("R2.TXT", "TECH");
  // 1041379200 is 2003-01-01; 31 of the 45 days lead to February 1 and the other 14 to February
  // 15.
  r2.UnixDate = 1041379200u + 86400u * 45;  // 2003-02-15
  // Names R1.TXT a second time: two records may share one text, so the file has to outlast the
  // first post.
  UpiRecord r3 = Reply("R1.TXT");
  r3.UnixDate = 4102444800u;                       // 2100-01-01, past the signed 32-bit range
  ImportUpi({r1, r2, r3}, std::string(100, 'z'));  // a partial record at the end

  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 2u);
  const MessageHeader& h = general[0].Header;
  EXPECT_EQ(h.From, "Ann Reader");  // as USER.SL2 holds it
  EXPECT_EQ(h.To, "BOB SENDER");
  EXPECT_EQ(h.Subject, std::string(40, 'S'));
  // Second 0 gives the date 1970-01-01, with the year kept as two digits. The 10:30 is not taken
  // from the record, whose time would be midnight UTC.
  EXPECT_EQ((std::vector<int>{h.Year, h.Month, h.Day, h.Hour, h.Minute}),
            (std::vector<int>{70, 1, 1, 10, 30}));
  EXPECT_EQ(general[0].Lines,
            (Lines{std::string(7, ' ') + "Indented", std::string(76, 'n'), "end", kTag}));
  ASSERT_EQ(kTag.size(), 18u);
  const MessageHeader& h3 = general[1].Header;
  // The year 2100 is stored as 0. Read as a signed 32-bit number, the date would fall in 1963
  // instead.
  EXPECT_EQ((std::vector<int>{h3.Year, h3.Month, h3.Day}), (std::vector<int>{0, 1, 1}));

  const auto tech = Messages("TECH");
  ASSERT_EQ(tech.size(), 1u);
  EXPECT_EQ((std::vector<int>{tech[0].Header.Year, tech[0].Header.Month, tech[0].Header.Day}),
            (std::vector<int>{3, 2, 15}));
  EXPECT_EQ(tech[0].Lines, (Lines{"Tech reply", kTag}));
}

TEST_F(BlueWaveImportTest, SkipsRecordsThatCannotBePosted) {
  AddSubboard(testing::SubboardSetup{"NEWS", 0, 1u << 3});  // posting needs flag 3
  WriteWork("OK.TXT", "fine\r\n");
  ASSERT_EQ(symlink("/etc/passwd", WorkPath("LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkdir(WorkPath("SUB").c_str(), 0755), 0);
  // The nested file really exists, so SUB/IN.TXT is skipped for the folder in its name and not
  // because the text is missing.
  ASSERT_TRUE(testing::WriteFileBytes(WorkPath("SUB/IN.TXT"), "nested\r\n"));
  ASSERT_TRUE(testing::WriteFileBytes(dir_.File("OUTSIDE.TXT"), "outside\r\n"));
  // Area tags must match exactly: "general" differs in case and "GEN" is only a beginning of
  // GENERAL, so both are unknown areas.
  std::vector<UpiRecord> records = {
      Reply("MISSING.TXT"),   Reply("LINK.TXT"),        Reply("SUB"),
      Reply("SUB/IN.TXT"),    Reply("..\\OUTSIDE.TXT"), Reply("OK.TXT", "general"),
      Reply("OK.TXT", "GEN"), Reply("OK.TXT", "NEWS"),  Reply("OK.TXT"),
  };
  // Index 8 is the last entry of the list above, the plain OK.TXT to GENERAL; inserting a record
  // before it would move the wrong sender to another case.
  records[8].From = "someone else";
  UpiRecord priv = Reply("OK.TXT");
  priv.Flags = kUpiFlagPrivate;
  records.push_back(priv);
  records.push_back(Reply("ok.txt", "TECH"));  // a name in another letter case is the same file
  ImportUpi(records);

  EXPECT_TRUE(Messages("GENERAL").empty());
  EXPECT_TRUE(Messages("NEWS").empty());
  const auto tech = Messages("TECH");
  ASSERT_EQ(tech.size(), 1u);
  EXPECT_EQ(tech[0].Lines, (Lines{"fine", kTag}));
  EXPECT_EQ(summary_.posted_total(), 1);
  EXPECT_EQ(summary_.skipped(SkipReason::kMissingText), 5);  // missing, link, dir, two paths
  EXPECT_EQ(summary_.skipped(SkipReason::kUnknownArea), 2);
  EXPECT_EQ(summary_.skipped(SkipReason::kNoPostingRight), 1);
  EXPECT_EQ(summary_.skipped(SkipReason::kNotFromCaller), 1);
  EXPECT_EQ(summary_.skipped(SkipReason::kPrivate), 1);
  // Eleven records went in: one was posted, and 5 + 2 + 1 + 1 + 1 were skipped, so each skipped
  // record is counted under a single reason.
  EXPECT_EQ(summary_.skipped_total(), 10);
}

// A subboard of the BBS that OWLGATE.SUB leaves out is no area of the door,
// however open it is: its tag is an unknown area, as a QWK conference
// number past the table would be. Offered subboards still take theirs.
TEST_F(BlueWaveImportTest, ATagOfASubboardTheDoorDoesNotOfferIsAnUnknownArea) {
  AddSubboard(testing::SubboardSetup{"FORSALE", 0, 0, /*InTable=*/false});
  WriteWork("OK.TXT", "for sale\r\n");
  // The good record stands between two refused ones, which shows that a skip does not end the
  // import.
  ImportUpi({Reply("OK.TXT", "FORSALE"), Reply("OK.TXT", "TECH"), Reply("OK.TXT", "FORSALE")});
  EXPECT_TRUE(Messages("FORSALE").empty());
  EXPECT_EQ(Messages("TECH").size(), 1u);
  EXPECT_EQ(summary_.posted_total(), 1);
  EXPECT_EQ(summary_.skipped(SkipReason::kUnknownArea), 2);
  EXPECT_EQ(summary_.skipped_total(), 2);
}

TEST_F(BlueWaveImportTest, ATextOf500LinesKeeps395) {
  std::string text;
  for (int i = 1; i <= 500; ++i) text += "line " + std::to_string(i) + "\r\n";
  WriteWork("LONG.TXT", text);
  ImportUpi({Reply("LONG.TXT")});
  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  ASSERT_EQ(general[0].Lines.size(), 396u);
  EXPECT_EQ(general[0].Lines[394], "line 395");
  EXPECT_EQ(general[0].Lines[395], kTag);
}

TEST_F(BlueWaveImportTest, AnIndexWithNoRecordsShowsNoBar) {
  ImportUpi({}, std::string(183, 'z'));
  EXPECT_EQ(ScreenText(), "\nProcessing upload packet...");
}

TEST_F(BlueWaveImportTest, UplRecordsImportLikeUpiRecords) {
  WriteWork("00000.MSG", "From the newer index\r\n");
  std::string file(300, 0);  // a header that says its records start at 300
  UplHeader uh;
  uh.UplHeaderLen = 300;
  // If 2 were taken as the record length, the second record would be read from inside the first.
  uh.UplRecLen = 2;  // below the minimum: 320
  std::vector<uint8_t> hb(kUplHeaderSize);
  EncodeUplHeader(uh, hb);
  file.replace(0, hb.size(), std::string(hb.begin(), hb.end()));
  auto add = [&](uint16_t attr, const std::string& area) {
    UplRecord r;
    r.From = "Ann Reader";
    r.To = "Bob";
    r.Subj = "Upl";
    r.MsgAttr = attr;
    r.UnixDate = 1766400000u;
    r.FileName = "00000.MSG";
    r.EchoTag = area;
    std::vector<uint8_t> b(kUplRecordSize);
    EncodeUplRecord(r, b);
    file.append(b.begin(), b.end());
  };
  add(kUplAttrReply, "GENERAL");
  add(kUplAttrInactive, "TECH");
  add(kUplAttrPrivate, "TECH");
  WriteWork("MYBBS.UPL", file);
  // The same header is given in the file and in index_, and 300 is repeated in the call below;
  // these must be changed together.
  index_.Upl = uh;
  ASSERT_NO_FATAL_FAILURE(OpenReplyIndex("MYBBS.UPL", ReplyIndexKind::kUpl, 300));
  ReplyImport import(kPacketBlueWave, index_, CallerTable(), CallerUser(), summary_);
  ImportBlueWaveReplies(import);
  CloseBlueWaveReply(index_);

  const auto general = Messages("GENERAL");
  ASSERT_EQ(general.size(), 1u);
  EXPECT_EQ(general[0].Header.To, "BOB");
  EXPECT_EQ((std::vector<int>{general[0].Header.Year, general[0].Header.Month}),
            (std::vector<int>{25, 12}));
  EXPECT_EQ(general[0].Lines, (Lines{"From the newer index", kTag}));
  EXPECT_TRUE(Messages("TECH").empty());
  EXPECT_EQ(summary_.posted_total(), 1);
  EXPECT_EQ(summary_.skipped(SkipReason::kPrivate), 1);
  EXPECT_EQ(summary_.skipped_total(), 1);  // the inactive record is no reply at all
}

TEST_F(BlueWaveImportTest, HundredRecordsFillFortyCells) {
  Flags().AnsiEnabled = true;
  // The text file does not exist, so no record is posted, yet each one still moves the bar.
  std::vector<UpiRecord> records(100, Reply("NONE.TXT"));
  ImportUpi(records);
  // The frame: "│", 40 "■", "│"; every placeholder is then covered by "█".
  const platform::LocalScreen& screen = platform::GetLocalScreen();
  // RowText counts from 0, so r + 1 is the row below the "Progress:" label, where the bar is
  // drawn.
  int row = -1;
  for (int r = 0; r < platform::kScreenRows; ++r)
    if (screen.RowText(r).rfind("Progress:", 0) == 0) row = r + 1;
  ASSERT_GE(row, 1) << ScreenText();
  const std::string bar = screen.RowText(row);
  EXPECT_EQ(bar.substr(0, 42), "\xB3" + std::string(40, '\xDB') + "\xB3") << ScreenText();
}

TEST(ReplyProgressTest, CellsOfAHundredStepBar) {
  StartProgressFor(100);
  std::vector<int> filled_at;
  for (int step = 1; step <= 100; ++step) {
    const int before = ProgressCellsDrawn();
    StepProgress();
    if (ProgressCellsDrawn() > before) filled_at.push_back(step);
  }
  ASSERT_EQ(filled_at.size(), 40u);
  // The cells drawn match step * 40 / 100 rounded to the nearest whole: step 2 gives 0.8, hence 1;
  // step 4 gives 1.6, hence 2; step 6 gives 2.4, still 2; step 7 gives 2.8, hence 3.
  EXPECT_EQ(std::vector<int>(filled_at.begin(), filled_at.begin() + 8),
            (std::vector<int>{2, 4, 7, 9, 12, 14, 17, 19}));
  // Starting again sets the drawn cells back to zero. With fewer steps than 40 cells, a step draws
  // one cell, so this bar ends at 5 and is not stretched to full width.
  StartProgressFor(5);
  for (int step = 1; step <= 5; ++step) {
    StepProgress();
    EXPECT_EQ(ProgressCellsDrawn(), step);
  }
}

}  // namespace
}  // namespace owlgate
