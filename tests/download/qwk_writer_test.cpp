#include "download/qwk_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/mail_fixture.h"
#include "download/packet_progress.h"
#include "download/packet_state.h"
#include "packet/qwk_block.h"
#include "platform/clock.h"
#include "support/test_clocks.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

// Saturday 1994-03-05 09:07:02, the packet's stamp.
platform::DosDateTime PacketTime() { return DosTime(1994, 3, 5, 9, 7, 2); }

class QwkWriterTest : public MailFixture {
 protected:
  void SetUp() override {
    MailFixture::SetUp();
    saved_clock_ = platform::SetClock(std::make_unique<platform::FakeClock>(PacketTime()));
  }
  void TearDown() override {
    platform::SetClock(std::move(saved_clock_));
    MailFixture::TearDown();
  }
  void Write() {
    Scan();
    StartProgress(CallerTable());
    WriteQwkPacket(cycle());
  }
  std::unique_ptr<platform::Clock> saved_clock_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      out.push_back(text.substr(pos) + "<no CR LF>");
      break;
    }
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

TEST_F(QwkWriterTest, PacketFilesOfASmallBbs) {
  FakeBase& general = AddSubboard("GENERAL");
  general.Add(1, "Bob Writer", "All", {"Old news."});
  general.Add(2, "Bob Writer", "Ann Reader", {"Hi"});
  // With its header lines (51 bytes: the names are mixed case) exactly one
  // text block.
  general.Add(4, "Cy Poster", "ann reader", {std::string(38, 'a'), std::string(37, 'b')});
  general.Lastread = 1;
  AddSubboard("MISSING").InDirectory = false;  // no conference number
  AddSubboard("QUIET").Lastread = 0;           // listed, nothing new
  FakeBase& tech = AddSubboard("TECH");
  tech.Add(7, "Dee Tech", "Ann Reader", {});
  AddSubboard("LOCKED").CanRead = false;  // numbered but not listed
  bbs_.Bases["LOCKED"].Add(1, "X", "Y");
  Write();

  const std::string messages = ReadWork("MESSAGES.DAT");
  // Banner, GENERAL #2 (header + 1), #4 (header + 1), TECH #7 (header + 1:
  // no lines of its own, only the header lines).
  ASSERT_EQ(messages.size(), 7 * kQwkBlockSize);
  EXPECT_EQ(messages.substr(0, kQwkBanner.size()), kQwkBanner);
  auto block = [&](int n) { return messages.substr((n - 1) * kQwkBlockSize, kQwkBlockSize); };
  EXPECT_EQ(block(2).substr(0, 8), "-2      ");
  // The message's own date and time (the fixture's 03-05-94 09:05), not
  // the packing clock's 09:07.
  EXPECT_EQ(block(2).substr(8, 13), "03-05-9409:05");
  EXPECT_EQ(block(2).substr(21, 10), "ANN READER");
  // Not a reply: blanks in the reference.
  EXPECT_EQ(block(2).substr(108, 14), "        2     ");
  EXPECT_EQ(static_cast<uint8_t>(block(2)[123]), 1);
  // The header shows the names upper-cased, so the true ones open the text.
  EXPECT_EQ(block(3).substr(0, 56),
            std::string("From: Bob Writer\xE3To: Ann Reader\xE3Subject: Subject 2\xE3\xE3Hi\xE3") +
                '\0');
  EXPECT_EQ(block(4).substr(116, 6), "2     ");
  EXPECT_EQ(block(5).substr(0, 51),
            "From: Cy Poster\xE3To: ann reader\xE3Subject: Subject 4\xE3\xE3");
  EXPECT_EQ(static_cast<uint8_t>(block(5)[127]), kQwkLineEnd);  // filled to the last byte
  EXPECT_EQ(block(6).substr(0, 2), "-7");
  EXPECT_EQ(block(6).substr(116, 6), "2     ");
  EXPECT_EQ(block(7).substr(0, 51),
            std::string("From: Dee Tech\xE3To: Ann Reader\xE3Subject: Subject 7\xE3\xE3") + '\0');
  // TECH is the third numbered entry (MISSING gets no number).
  EXPECT_EQ(static_cast<uint8_t>(block(6)[123]), 3);
  EXPECT_EQ(block(6)[124], 0);

  const std::string ndx1 = ReadWork("001.NDX");
  ASSERT_EQ(ndx1.size(), 10u);
  EXPECT_EQ(ndx1.substr(0, 5), std::string("\x00\x00\x00\x82\x01", 5));    // block 2
  EXPECT_EQ(ndx1.substr(5, 5), std::string("\x00\x00\x00\x83\x01", 5));    // block 4
  EXPECT_EQ(ReadWork("003.NDX"), std::string("\x00\x00\x40\x83\x03", 5));  // block 6
  EXPECT_FALSE(PathExists(WorkFile("002.NDX")));  // QUIET: nothing new, not packed
  // Only exact-case To names are personal: #2 and #7, not "ann reader".
  const std::string personal = ReadWork("PERSONAL.NDX");
  EXPECT_EQ(personal, ndx1.substr(0, 5) + ReadWork("003.NDX"));

  EXPECT_EQ(Lines(ReadWork("CONTROL.DAT")), (std::vector<std::string>{"The Owl's Nest",
                                                                      "Searchlight, VEZIruv",
                                                                      "000-000-0000",
                                                                      "SAM SYSOP, Sysop",
                                                                      "00000,MYBBS",
                                                                      "03-05-1994,09:07:02",
                                                                      "ANN READER",
                                                                      "",
                                                                      "0",
                                                                      "0",
                                                                      "2",
                                                                      "1",
                                                                      "GENERAL",
                                                                      "2",
                                                                      "QUIET",
                                                                      "3",
                                                                      "TECH",
                                                                      "WELCOME",
                                                                      "NEWS",
                                                                      "GOODBYE",
                                                                      "0"}));
  EXPECT_EQ(cycle().Packet.CutoffNumber, 0);
  EXPECT_TRUE(CallerTable().Entry(1).Packed);
  EXPECT_EQ(CallerTable().Entry(1).PackedLastNumber, 4);
  EXPECT_FALSE(CallerTable().Entry(3).Packed);
}

// A thread in one base: #11 and #12 answer #10; #13 answers a message the
// base no longer holds.
void AddThread(FakeBase& base) {
  auto dated = [&](int32_t n, uint8_t month, uint8_t day, uint8_t hour,
                   uint8_t minute) -> MailHeader& {
    MailHeader& h = base.Add(n, "Bob Writer", "All", {"Text of " + std::to_string(n)}).Header;
    h.Month = month;
    h.Day = day;
    h.Year = 26;
    h.Hour = hour;
    h.Minute = minute;
    return h;
  };
  MailHeader& first = dated(10, 12, 1, 8, 3);
  first.Subject = "Forty characters of subject, all of them";
  first.ThreadNextKey = 100011;
  dated(11, 12, 9, 23, 59).ReplyToKey = 100010;
  MailHeader& second = dated(12, 1, 31, 0, 0);
  second.ReplyToKey = 100010;
  base.Messages[11].Header.ThreadNextKey = 100012;  // a sibling, not a reply to #11
  dated(13, 11, 2, 17, 45).ReplyToKey = 999;
}

TEST_F(QwkWriterTest, DatesReferencesAndLongSubjectsComeFromEachMessage) {
  AddThread(AddSubboard("GENERAL"));
  Write();
  const std::string messages = ReadWork("MESSAGES.DAT");
  // Header blocks: #10 at block 2 (header + 1 text block), then 4, 6, 8.
  ASSERT_EQ(messages.size(), 9 * kQwkBlockSize);
  auto block = [&](int n) { return messages.substr((n - 1) * kQwkBlockSize, kQwkBlockSize); };
  struct Case {
    int Block;
    const char* Number;
    const char* DateTime;
    const char* Reference;
  } cases[] = {
      {2, "10     ", "12-01-2608:03", "        "},
      {4, "11     ", "12-09-2623:59", "10      "},
      {6, "12     ", "01-31-2600:00", "10      "},
      {8, "13     ", "11-02-2617:45", "        "},  // replied-to message not in the base
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block(c.Block).substr(1, 7), c.Number);
    EXPECT_EQ(block(c.Block).substr(8, 13), c.DateTime) << c.Number;
    EXPECT_EQ(block(c.Block).substr(108, 8), c.Reference) << c.Number;
  }
  // The 40-character subject: cut in the header, whole in the header lines
  // that open the text, then one empty line, then the text; the block
  // count holds them.
  EXPECT_EQ(block(2).substr(71, 25), "FORTY CHARACTERS OF SUBJE");
  EXPECT_EQ(block(2).substr(116, 6), "2     ");
  EXPECT_EQ(block(3).substr(0, 87),
            "From: Bob Writer\xE3To: All\xE3"
            "Subject: Forty characters of subject, all of them\xE3\xE3Text of 10\xE3");
  // A short subject in mixed case has its line too.
  EXPECT_EQ(block(5).substr(0, 57),
            "From: Bob Writer\xE3To: All\xE3Subject: Subject 11\xE3\xE3Text of 11\xE3");
}

TEST_F(QwkWriterTest, ExtendedFormatFilesDescribeEveryListedConference) {
  AddSubboard("GENERAL").Add(1, "Bob", "All");
  FakeBase& news = AddSubboard("NEWS");  // readable, not postable
  news.CanPost = false;
  news.Add(1, "Bob", "All");
  AddSubboard("OTHERS").Member = false;     // listed, not joined
  AddSubboard("GONE").InDirectory = false;  // not listed
  AddSubboard("LOCKED").CanRead = false;    // not listed
  Write();
  // One line per conference of CONTROL.DAT, with its number there.
  EXPECT_EQ(Lines(ReadWork("TOREADER.EXT")),
            (std::vector<std::string>{"AREA 1 aO", "AREA 2 aOR", "AREA 3 O"}));
  EXPECT_NE(ReadWork("CONTROL.DAT").find("\r\n3\r\nOTHERS\r\n"), std::string::npos);
  EXPECT_EQ(Lines(ReadWork("DOOR.ID")),
            (std::vector<std::string>{"DOOR = Owlgate", "VERSION = 1.00", "SYSTEM = The Owl's Nest",
                                      "CONTROLNAME = OWLGATE", "CONTROLTYPE = ADD",
                                      "CONTROLTYPE = DROP"}));
}

TEST_F(QwkWriterTest, NoPersonalMailMeansNoPersonalIndex) {
  AddSubboard("GENERAL").Add(1, "Bob", "All");
  Write();
  EXPECT_TRUE(PathExists(WorkFile("001.NDX")));
  EXPECT_FALSE(PathExists(WorkFile("PERSONAL.NDX")));
}

TEST_F(QwkWriterTest, SizeLimitCutsAfterTheMessageThatCrossesIt) {
  Settings().MaxPacketSizeK = 1;  // 8 blocks
  FakeBase& first = AddSubboard("FIRST");
  // Each message: a header and two text blocks (200 text bytes).
  for (int n = 1; n <= 5; ++n) first.Add(n, "Bob", "All", {std::string(199, 'x')});
  AddSubboard("SECOND").Add(1, "Bob", "All");
  Write();

  // 1 + 3 + 3 = 7 blocks after #2, 10 after #3: #3 is the last one packed.
  EXPECT_EQ(ReadWork("MESSAGES.DAT").size(), 10 * kQwkBlockSize);
  EXPECT_EQ(ReadWork("001.NDX").size(), 15u);
  EXPECT_FALSE(PathExists(WorkFile("002.NDX")));
  EXPECT_EQ(cycle().Packet.CutoffNumber, 3);
  EXPECT_EQ(cycle().Packet.CutoffArea, "FIRST");
  EXPECT_FALSE(CallerTable().Entry(2).Packed);
  // SECOND is still listed.
  EXPECT_NE(ReadWork("CONTROL.DAT").find("\r\n2\r\nSECOND\r\n"), std::string::npos);
  EXPECT_NE(ScreenText().find("Maximum Packet size reached! [1k]"), std::string::npos);
}

TEST_F(QwkWriterTest, ConferenceNumbersWrapAtOneByte) {
  for (int k = 1; k <= 257; ++k) {
    FakeBase& b = AddSubboard("S" + std::to_string(k));
    if (k == 257) b.Add(1, "Bob", "All");
  }
  Write();
  // Conference 257 travels as 1: index file 001.NDX, conference byte 1.
  EXPECT_EQ(ReadWork("001.NDX"), std::string("\x00\x00\x00\x82\x01", 5));
  EXPECT_EQ(static_cast<uint8_t>(ReadWork("MESSAGES.DAT")[128 + 123]), 1);
  // CONTROL.DAT lists the full number.
  EXPECT_NE(ReadWork("CONTROL.DAT").find("\r\n257\r\nS257\r\n"), std::string::npos);
}

}  // namespace
}  // namespace owlgate::testing
