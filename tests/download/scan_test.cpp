#include "download/scan.h"

#include <gtest/gtest.h>

#include <string>

#include "common/door_flags.h"
#include "door/subboard_table.h"
#include "download/mail_fixture.h"
#include "download/packet_state.h"
#include "platform/screen.h"

namespace owlgate::testing {
namespace {

// With ANSI the screen is cleared for real and colours reach the cells.
class ScanTest : public MailFixture {
 protected:
  void SetUp() override {
    MailFixture::SetUp();
    Flags().AnsiEnabled = true;
  }
};

const std::string kRule(74, '\xC4');
const std::string kNone = "   \xC4\xC4";

std::string Num(int v) {
  std::string s = std::to_string(v);
  return std::string(5 - s.size(), ' ') + s;
}

// The expected row text, built from the layout's pieces.
std::string Row(const std::string& k, const std::string& name, int total, int fresh,
                const std::string& personal) {
  return k + " - " + name + " " + std::string(17 - name.size(), '.') + std::string(9, ' ') +
         Num(total) + std::string(6, ' ') + Num(fresh) + std::string(7, ' ') + personal;
}

std::string Footer(int total, int fresh, const std::string& personal) {
  return "                   Grand          " + Num(total) + std::string(6, ' ') + Num(fresh) +
         std::string(7, ' ') + personal;
}

TEST_F(ScanTest, EmptyTableShowsNoMailAndZeroTotals) {
  ScanNewMail(cycle());
  EXPECT_EQ(ScreenRow(0), "Scanning Joined Subboards for NEW Mail...");
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(ScreenRow(2), kRule);
  EXPECT_EQ(ScreenRow(3), "            Area                   Total       New       Personal");
  EXPECT_EQ(ScreenRow(4), kRule);
  EXPECT_EQ(ScreenRow(5), "  No NEW Messages Found...");
  EXPECT_EQ(ScreenRow(6), kRule);
  EXPECT_EQ(ScreenRow(7), Footer(0, 0, kNone));
  EXPECT_EQ(ScreenRow(8), "                   Totals          Total       New       Personal");
  EXPECT_EQ(ScreenRow(9), kRule);
  EXPECT_FALSE(cycle().Packet.HaveNewMail);
  EXPECT_TRUE(CallerTable().Scanned);
}

TEST_F(ScanTest, RowsForOfferedSubboardsOnly) {
  FakeBase& general = AddSubboard("GENERAL");
  for (int n = 1; n <= 5; ++n) general.Add(n, "Bob", n == 4 ? "Ann Reader" : "All");
  general.Add(6, "Bob", "ANN READER");  // other letter case: new, not personal
  general.Messages.erase(3);            // deleted: not counted
  general.Lastread = 1;
  FakeBase& uptodate = AddSubboard("UPTODATE");
  uptodate.Add(1, "Bob", "All");
  uptodate.Lastread = 1;
  AddSubboard("NOTJOIN").Member = false;
  bbs_.Bases["NOTJOIN"].Add(1, "Bob", "All");
  AddSubboard("ELSEWHER").InDirectory = false;  // counted, never shown
  bbs_.Bases["ELSEWHER"].Add(1, "Bob", "All");
  FakeBase& big = AddSubboard("BIGBASE1");
  big.Add(1, "Bob", "All");
  big.LastNumber = 1;
  ScanNewMail(cycle());

  EXPECT_EQ(ScreenRow(5), Row("   1", "GENERAL", 5, 4, Num(1)));
  EXPECT_EQ(ScreenRow(6), Row("   5", "BIGBASE1", 1, 1, kNone));
  EXPECT_EQ(ScreenRow(8), Footer(6, 5, Num(1)));
  // Column positions: totals end in 39, new in 50, personal in 62.
  EXPECT_EQ(ScreenRow(5).size(), 62u);
  EXPECT_EQ(ScreenRow(5)[38], '5');
  EXPECT_EQ(ScreenRow(5)[49], '4');
  // Index light cyan, name light blue, leader cyan, numbers light cyan.
  const platform::LocalScreen& screen = platform::GetLocalScreen();
  EXPECT_EQ(screen.At(5, 3).Attr & 0x0F, 11);
  EXPECT_EQ(screen.At(5, 7).Attr & 0x0F, 9);
  EXPECT_EQ(screen.At(5, 15).Attr & 0x0F, 3);
  EXPECT_EQ(screen.At(5, 38).Attr & 0x0F, 11);

  const SubboardTable& t = CallerTable();
  EXPECT_EQ(t.Entry(3).Total, 1);  // not joined: total stored
  EXPECT_EQ(t.Entry(3).NewCount, 0);
  EXPECT_FALSE(t.Entry(3).Joined);
  EXPECT_EQ(t.Entry(4).NewCount, 1);
  EXPECT_FALSE(t.Entry(4).CanRead);
  EXPECT_TRUE(cycle().Packet.HaveNewMail);
}

TEST_F(ScanTest, CountsOfSixDigitsShowTheirFirstFive) {
  FakeBase& b = AddSubboard("HUGE");
  b.Add(1, "Bob", "All");
  ScanNewMail(cycle());
  CallerTable().Entry(1).Total = 123456;
  ScanNewMail(cycle());  // a redraw from the stored values
  EXPECT_NE(ScreenText().find("12345      "), std::string::npos);
  EXPECT_EQ(ScreenText().find("123456"), std::string::npos);
}

TEST_F(ScanTest, RedrawDoesNotRereadAndUnopenableBaseIsReportedOnce) {
  AddSubboard("GENERAL").Add(1, "Bob", "All");
  AddSubboard("BROKEN", /*with_base=*/false);
  ScanNewMail(cycle());
  EXPECT_EQ(ScreenRow(6), "Not Open SUB!");  // BROKEN is the second entry
  EXPECT_NE(ScreenText().find("   1 - GENERAL"), std::string::npos);
  EXPECT_EQ(bbs_.Bases["GENERAL"].Opens, 1);

  bbs_.Bases["GENERAL"].Add(2, "Bob", "All");  // posted since: not seen on a redraw
  ScanNewMail(cycle());
  EXPECT_EQ(bbs_.Bases["GENERAL"].Opens, 1);
  EXPECT_EQ(ScreenText().find("Not Open SUB!"), std::string::npos);
  EXPECT_EQ(CallerTable().Entry(1).NewCount, 1);
  EXPECT_EQ(bbs_.DirectoryLoads, 2);  // the directory is loaded every time

  CallerTable().Scanned = false;  // as after a lastread update
  ScanNewMail(cycle());
  EXPECT_EQ(CallerTable().Entry(1).NewCount, 2);
}

}  // namespace
}  // namespace owlgate::testing
