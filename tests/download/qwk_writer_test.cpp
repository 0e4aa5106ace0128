#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "download/mail_fixture.h"
#include "download/packet_state.h"
#include "download/packet_writers.h"
#include "download/progress.h"
#include "download/qwk_block.h"
#include "platform/clock.h"
#include "session/state/subboard_table.h"
#include "session/state/user_settings.h"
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
    StartProgress();
    WriteQwkPacket();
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
  general.Add(4, "Cy Poster", "ann reader", {std::string(63, 'a'), std::string(63, 'b')});
  general.lastread = 1;
  AddSubboard("MISSING").in_directory = false;  // no conference number
  AddSubboard("QUIET").lastread = 0;            // listed, nothing new
  FakeBase& tech = AddSubboard("TECH");
  tech.Add(7, "Dee Tech", "Ann Reader", {});
  AddSubboard("LOCKED").can_read = false;  // numbered but not listed
  bbs_.bases["LOCKED"].Add(1, "X", "Y");
  Write();

  const std::string messages = ReadWork("MESSAGES.DAT");
  // Banner, GENERAL #2 (header + 1), #4 (header + 1), TECH #7 (header only).
  ASSERT_EQ(messages.size(), 6 * kQwkBlockSize);
  EXPECT_EQ(messages.substr(0, kQwkBanner.size()), kQwkBanner);
  auto block = [&](int n) { return messages.substr((n - 1) * kQwkBlockSize, kQwkBlockSize); };
  EXPECT_EQ(block(2).substr(0, 8), "-2      ");
  EXPECT_EQ(block(2).substr(8, 13), "03-05-9409:07");
  EXPECT_EQ(block(2).substr(21, 10), "ANN READER");
  EXPECT_EQ(block(2).substr(108, 14), "100002  2     ");
  EXPECT_EQ(static_cast<uint8_t>(block(2)[123]), 1);
  EXPECT_EQ(block(3).substr(0, 3), "Hi\xE3");
  EXPECT_EQ(block(4).substr(116, 6), "2     ");
  EXPECT_EQ(block(6).substr(0, 2), "-7");
  EXPECT_EQ(block(6).substr(116, 6), "1     ");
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
  EXPECT_EQ(Packet().CutoffNumber, 0);
  EXPECT_TRUE(Table().Entry(1).Packed);
  EXPECT_EQ(Table().Entry(1).PackedLastNumber, 4);
  EXPECT_FALSE(Table().Entry(3).Packed);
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
  EXPECT_EQ(Packet().CutoffNumber, 3);
  EXPECT_EQ(Packet().CutoffArea, "FIRST");
  EXPECT_FALSE(Table().Entry(2).Packed);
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
