#include "download/bluewave_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/mail_fixture.h"
#include "download/packet_progress.h"
#include "download/packet_state.h"
#include "packet/bluewave_records.h"

namespace owlgate::testing {
namespace {

class BlueWaveWriterTest : public MailFixture {
 protected:
  void Write() {
    Scan();
    StartProgress(CallerTable());
    WriteBlueWavePacket(cycle());
    inf_ = ReadWork("MYBBS.INF");
    mix_ = ReadWork("MYBBS.MIX");
    fti_ = ReadWork("MYBBS.FTI");
    dat_ = ReadWork("MYBBS.DAT");
  }
  static Bytes B(const std::string& s) {
    return Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  std::string Text(const std::string& s, size_t off, size_t len) {
    std::string t = s.substr(off, len);
    return t.substr(0, t.find('\0'));
  }
  // .MIX record i: area, count, personal, .FTI offset.
  std::tuple<std::string, int, int, uint32_t> Mix(size_t i) {
    const size_t o = i * kMixRecordSize;
    return {Text(mix_, o, 6), GetU16(B(mix_), o + 6), GetU16(B(mix_), o + 8),
            GetU32(B(mix_), o + 10)};
  }
  std::string inf_, mix_, fti_, dat_;
};

TEST_F(BlueWaveWriterTest, PacketFilesOfASmallBbs) {
  Config().ReaderFiles = {"WELCOME", "", "", "", ""};
  FakeBase& quiet = AddSubboard("QUIET");  // joined, readable, nothing new
  quiet.Description = "Nothing happens here";
  AddSubboard("OTHERS").Member = false;  // readable, not joined
  bbs_.Bases["OTHERS"].CanPost = false;
  FakeBase& general = AddSubboard("GENERAL");
  general.Zone = 1;
  general.Net = 2;
  general.Node = 3;
  // #3 answers #1 and follows it in thread order.
  general.Add(1, "bob writer", "ann reader", {"A", "BC"}).Header.ThreadNextKey = 100003;
  general.Add(3, "Cy Poster", "Ann Reader", {"Second"}).Header.ReplyToKey = 100001;
  AddSubboard("NOTHERE").InDirectory = false;
  Write();

  // INF: header, then the three readable areas found under their names.
  ASSERT_EQ(inf_.size(), kInfHeaderSize + 3 * kInfAreaSize);
  EXPECT_EQ(Text(inf_, 1, 13), "WELCOME");
  EXPECT_EQ(Text(inf_, 76, 43), "Ann Reader");
  auto area = [&](int i) { return inf_.substr(kInfHeaderSize + i * kInfAreaSize, kInfAreaSize); };
  EXPECT_EQ(Text(area(0), 0, 6), "1");
  EXPECT_EQ(Text(area(0), 6, 21), "QUIET");
  EXPECT_EQ(Text(area(0), 27, 50), "Nothing happens here");
  EXPECT_EQ(GetU16(B(area(0)), 77), 0x0063);
  EXPECT_EQ(GetU16(B(area(1)), 77), 0x0042);
  EXPECT_EQ(Text(area(2), 0, 6), "3");
  EXPECT_EQ(GetU16(B(area(2)), 77), 0x006B);  // networked, may post, joined

  // MIX: every joined readable area in table order; a quiet one with 0.
  ASSERT_EQ(mix_.size(), 2 * kMixRecordSize);
  EXPECT_EQ(Mix(0), std::make_tuple(std::string("1"), 0, 0, 0u));
  EXPECT_EQ(Mix(1), std::make_tuple(std::string("3"), 2, 1, 0u));

  // DAT: a blank, then each line with CR.
  EXPECT_EQ(dat_, " A\rBC\rSecond\r");
  ASSERT_EQ(fti_.size(), 2 * kFtiRecordSize);
  const std::string r0 = fti_.substr(0, kFtiRecordSize);
  const std::string r1 = fti_.substr(kFtiRecordSize);
  EXPECT_EQ(Text(r0, 0, 36), "Bob Writer");
  EXPECT_EQ(Text(r0, 36, 36), "Ann Reader");
  EXPECT_EQ(Text(r0, 72, 72), "Subject 1");
  EXPECT_EQ(r0.substr(144, 20), std::string("05 Mar 94  09:05:00\0", 20));
  EXPECT_EQ(GetU16(B(r0), 164), 1);
  // replyto and replyat are message numbers: #1 answers nothing and has #3
  // as its first reply; #3 answers #1 and has no reply.
  EXPECT_EQ(GetU16(B(r0), 166), 0);
  EXPECT_EQ(GetU16(B(r0), 168), 3);
  EXPECT_EQ(GetU16(B(r1), 166), 1);
  EXPECT_EQ(GetU16(B(r1), 168), 0);
  EXPECT_EQ(GetU32(B(r0), 170), 0u);
  EXPECT_EQ(GetU32(B(r0), 174), 5u);
  EXPECT_EQ(GetU16(B(r0), 180), 1);
  EXPECT_EQ(GetU16(B(r0), 182), 2);
  EXPECT_EQ(GetU16(B(r0), 184), 3);
  // The next text starts after the previous CR (position = offset - 1).
  EXPECT_EQ(GetU32(B(r1), 170), 5u);
  EXPECT_EQ(GetU32(B(r1), 174), 7u);
  EXPECT_EQ(dat_.substr(GetU32(B(r1), 170) + 1, 7), "Second\r");
  // Only the exact-case To counts as personal.
  EXPECT_EQ(std::get<2>(Mix(1)), 1);
}

TEST_F(BlueWaveWriterTest, ReplyLinksAreNumbersOfTheSameBase) {
  FakeBase& general = AddSubboard("GENERAL");
  general.Add(10, "Bob", "All").Header.ThreadNextKey = 100011;
  MailHeader& first_reply = general.Add(11, "Cy", "All").Header;
  first_reply.ReplyToKey = 100010;
  first_reply.ThreadNextKey = 100012;  // a sibling: not a reply to #11
  general.Add(12, "Dee", "All").Header.ReplyToKey = 100010;
  general.Add(13, "Eve", "All").Header.ReplyToKey = 999;     // not in the base
  general.Add(14, "Fay", "All").Header.ThreadNextKey = 777;  // not in the base
  Write();
  ASSERT_EQ(fti_.size(), 5 * kFtiRecordSize);
  // number, replyto (166), replyat (168)
  const int expected[5][3] = {{10, 0, 11}, {11, 10, 0}, {12, 10, 0}, {13, 0, 0}, {14, 0, 0}};
  for (size_t i = 0; i < 5; ++i) {
    const std::string r = fti_.substr(i * kFtiRecordSize, kFtiRecordSize);
    EXPECT_EQ(GetU16(B(r), 164), expected[i][0]);
    EXPECT_EQ(GetU16(B(r), 166), expected[i][1]) << expected[i][0];
    EXPECT_EQ(GetU16(B(r), 168), expected[i][2]) << expected[i][0];
  }
}

TEST_F(BlueWaveWriterTest, SizeLimitCutsAndLaterAreasGetEmptyMixRecords) {
  Settings().MaxPacketSizeK = 1;
  FakeBase& first = AddSubboard("FIRST");
  for (int n = 1; n <= 4; ++n) first.Add(n, "Bob", "All", {std::string(399, 'x')});
  AddSubboard("SECOND").Add(1, "Bob", "Ann Reader");
  Write();

  // 400 text bytes each: 1200 > 1024 after #3.
  EXPECT_EQ(cycle().Packet.CutoffNumber, 3);
  EXPECT_EQ(cycle().Packet.CutoffArea, "FIRST");
  EXPECT_EQ(dat_.size(), 1 + 3 * 400u);
  EXPECT_EQ(fti_.size(), 3 * kFtiRecordSize);
  ASSERT_EQ(mix_.size(), 2 * kMixRecordSize);
  EXPECT_EQ(Mix(0), std::make_tuple(std::string("1"), 3, 0, 0u));
  // The count is what was written (0), never the scan's NewCount.
  EXPECT_EQ(Mix(1), std::make_tuple(std::string("2"), 0, 0, 3 * 186u));
  EXPECT_EQ(inf_.size(), kInfHeaderSize + 2 * kInfAreaSize);
  EXPECT_FALSE(CallerTable().Entry(2).Packed);
  EXPECT_NE(ScreenText().find("Maximum Packet size reached! [1k]"), std::string::npos);
}

TEST_F(BlueWaveWriterTest, UnopenableBaseIsReportedAndKeepsItsArea) {
  AddSubboard("GENERAL").Add(1, "Bob", "All");
  Scan();  // counted while it could be opened
  bbs_.Bases["GENERAL"].Openable = false;
  StartProgress(CallerTable());
  WriteBlueWavePacket(cycle());
  EXPECT_NE(ScreenText().find("Unable to Open GENERAL"), std::string::npos);
  EXPECT_EQ(ReadWork("MYBBS.FTI"), "");
  EXPECT_EQ(ReadWork("MYBBS.INF").size(), kInfHeaderSize + kInfAreaSize);
  mix_ = ReadWork("MYBBS.MIX");
  EXPECT_EQ(Mix(0), std::make_tuple(std::string("1"), 0, 0, 0u));
}

}  // namespace
}  // namespace owlgate::testing
