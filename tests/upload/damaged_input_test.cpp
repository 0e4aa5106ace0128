// Reply packets are caller input: random and damaged packets must import
// without a crash (the suites run under the sanitizers), post nothing that
// breaks the line rules, and leave the message bases consistent.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packet/bluewave_reply_records.h"
#include "upload/bluewave_import.h"
#include "upload/qwk_import.h"
#include "upload/reply_bbs_fixture.h"
#include "upload/reply_import.h"
#include "upload/reply_text.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

using ::owlgate::testing::Padded;
using ::owlgate::testing::ReplyBbsTest;

class DamagedInputTest : public ReplyBbsTest {
 protected:
  // GENERAL and TECH become conferences 1 and 2 for the QWK replies, and the area tags of the Blue
  // Wave ones. Both bases keep growing over the rounds of a test, so the check at its end covers
  // what every round posted.
  void SetUp() override {
    ReplyBbsTest::SetUp();
    AddSubboard("GENERAL");
    AddSubboard("TECH");
  }
  // About one byte in three comes from kMeaningful, a plain char array without a terminator, so
  // sizeof gives its 8 entries.
  std::string RandomBytes(size_t n) {
    std::string s(n, '\0');
    // Weighted towards the bytes with meanings: line ends, TAB, Ctrl-Z,
    // blanks, NUL and E3h.
    static const char kMeaningful[] = {'\r', '\n', '\t', '\x1A', ' ', '\0', '\xE3', 'a'};
    for (char& c : s)
      c = rng_() % 3 == 0 ? kMeaningful[rng_() % sizeof kMeaningful] : static_cast<char>(rng_());
    return s;
  }
  // Checks every posted message; returns how many there are.
  size_t ExpectSoundMessages(size_t width, const std::string& tagline) {
    size_t posted = 0;
    for (const char* s : {"GENERAL", "TECH"}) {
      for (const auto& m : Messages(s)) {
        ++posted;
        EXPECT_FALSE(m.Lines.empty());
        // back() on an empty vector is undefined, so such a message is reported and passed over.
        if (m.Lines.empty()) continue;
        EXPECT_LE(m.Lines.size(), 400u);
        EXPECT_EQ(m.Lines.back(), tagline);
        // The last line is the tagline, already compared as a whole, so only the lines before it
        // are held to the width.
        for (size_t i = 0; i + 1 < m.Lines.size(); ++i) EXPECT_LE(m.Lines[i].size(), width);
      }
    }
    return posted;
  }
  // The fixed seed gives the same packets on each run, so a failure can be repeated.
  std::mt19937 rng_{12345};
};

TEST_F(DamagedInputTest, RandomQwkReplies) {
  const char* counts[] = {"1", "2", "3", "40", "999999", "x", "", "-1", "0"};
  for (int round = 0; round < 12; ++round) {
    std::string file = RandomBytes(128);
    const int replies = 1 + rng_() % 6;
    for (int i = 0; i < replies; ++i) {
      std::string h = RandomBytes(128);
      // Three headers in four get the caller's name, a count from the list and a low conference
      // number, so that some replies get past the header checks. The rest stay fully random.
      if (rng_() % 4 != 0) {
        h.replace(46, 25, Padded("ANN READER", 25));
        // A file here has at most 128 + 6 * 640 + 127 = 4095 bytes, so a count of 40 blocks (5120
        // bytes) always runs past its end.
        h.replace(116, 6, Padded(counts[rng_() % 9], 6));
        h[123] = static_cast<char>(rng_() % 4);
      }
      file += h + RandomBytes(128 * (rng_() % 5));
    }
    // Up to 127 bytes, so the file mostly ends in a broken block.
    file += RandomBytes(rng_() % 128);
    WriteWork("MYBBS.MSG", file);
    ASSERT_NO_FATAL_FAILURE(OpenReplyIndex("MYBBS.MSG", ReplyIndexKind::kQwkMessages, 128));
    ImportSummary summary;
    ReplyImport import(kPacketQwk, index_, CallerTable(), CallerUser(), summary);
    ImportQwkReplies(import);
    CloseQwkReply(index_);
  }
  // Without a minimum the test would also pass when nothing was posted and no message was checked.
  EXPECT_GT(ExpectSoundMessages(74, std::string(kQwkTagline)), 3u);
}

TEST_F(DamagedInputTest, RandomUplIndexesAndTextFiles) {
  for (int round = 0; round < 12; ++round) {
    UplHeader h;
    h.UplHeaderLen = static_cast<uint16_t>(rng_() % 3 == 0 ? rng_() % 400 : 256);
    h.UplRecLen = static_cast<uint16_t>(rng_() % 3 == 0 ? rng_() % 700 : 320);
    // The file holds at least a whole header even if the random header length puts the records
    // earlier.
    std::string file(std::max<size_t>(h.RecordsOffset(), kUplHeaderSize), '\0');
    std::vector<uint8_t> hb(kUplHeaderSize);
    EncodeUplHeader(h, hb);
    file.replace(0, hb.size(), std::string(hb.begin(), hb.end()));
    const int records = rng_() % 5;
    for (int i = 0; i < records; ++i) {
      UplRecord r;
      r.From = "Ann Reader";
      r.Subj = RandomBytes(80);
      r.To = RandomBytes(40);
      r.UnixDate = static_cast<uint32_t>(rng_());
      r.MsgAttr = static_cast<uint16_t>(rng_() % 4);
      r.FileName = "T" + std::to_string(i) + ".MSG";
      r.EchoTag = rng_() % 2 ? "GENERAL" : "TECH";
      WriteWork(r.FileName, RandomBytes(rng_() % 40000));
      std::vector<uint8_t> b(kUplRecordSize);
      EncodeUplRecord(r, b);
      std::string rec(b.begin(), b.end());
      // Cuts or pads the record to the length the header implies, so the records stay in step with
      // it while a short length loses their last fields.
      rec.resize(h.RecordLength(), '\0');
      file += rec;
    }
    file += RandomBytes(rng_() % 300);
    WriteWork("MYBBS.UPL", file);
    index_.Upl = h;
    ASSERT_NO_FATAL_FAILURE(
        OpenReplyIndex("MYBBS.UPL", ReplyIndexKind::kUpl, static_cast<int64_t>(h.RecordsOffset())));
    ImportSummary summary;
    ReplyImport import(kPacketBlueWave, index_, CallerTable(), CallerUser(), summary);
    ImportBlueWaveReplies(import);
    CloseBlueWaveReply(index_);
  }
  EXPECT_GT(ExpectSoundMessages(76, std::string(kBlueWaveTagline)), 3u);
}

}  // namespace
}  // namespace owlgate
