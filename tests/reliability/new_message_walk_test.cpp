// The download's walk over a base's new messages against looking up every
// number: the same messages, the same order, the same texts, over sound
// bases (where the walk must take the chain) and damaged ones (where it
// must notice and fall back), and while another process appends to the
// base in the middle of a walk.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "msgbase/base_chain.h"
#include "sharedfile/record_window.h"
#include "support/test_util.h"

#define OWLGATE_FUZZ_REPLAY
#include "../../fuzz/message_base_fuzz.cpp"
#include "download/bbs_mail_store.h"
#include "download/new_messages.h"
#include "msgbase/message_index.h"

namespace owlgate {
namespace {

namespace fs = std::filesystem;
using fuzz::SampleBbs;
using fuzz::message_base::WalkEveryWay;
using fuzz::message_base::WalkRuns;

constexpr const char* kHdr = "MSGS/GENERAL.HDR";
// Sample messages 1..3 plus these: hash chains of three headers for most
// slots. Record r holds message r (records are handed out in order).
constexpr int kGrownTo = 2103;

int64_t RecordAt(int32_t r) { return 8332 + (int64_t{r} - 1) * 256; }

void Patch(const char* file, int64_t offset, int32_t value) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  for (int i = 0; i < 4; ++i)
    f.put(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

void PatchByte(const char* file, int64_t offset, uint8_t value) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.put(static_cast<char>(value));
}

// Appends `count` messages to GENERAL through SaveMessage, text compressed
// when `compress` (every other message gets a line of equal bytes, a run).
// False when a save failed.
bool Append(int count, bool compress) {
  MessageBase base;
  if (!OpenMessageBaseAt(base, "MSGS/", "GENERAL", kBasePartAll) || !LockHeader(base.Hdr))
    return false;
  ReadBaseHeader(base);
  base.Header.Compress = compress ? 1 : 0;
  WriteBaseHeader(base);
  UnlockHeader(base.Hdr);
  std::vector<int32_t> keys;  // DateKey of each message saved here
  for (int i = 0; i < count; ++i) {
    MessageHeader h;
    // Every third message answers the one before: reply links to find.
    if (i % 3 == 2) h.ReplyTo = keys.back();
    h.From = "Bob Writer";
    h.To = i % 7 == 0 ? SampleBbs::kCaller : "All";
    h.Subject = "Grown " + std::to_string(i);
    h.Year = 26;
    h.Month = 12;
    h.Day = static_cast<uint8_t>(1 + i % 28);
    h.Hour = static_cast<uint8_t>(i % 24);
    h.Minute = static_cast<uint8_t>(i % 60);
    LineList lines;
    for (int l = 0; l <= i % 5; ++l)
      lines.Append("Line " + std::to_string(l) + " of the thing that you and the others wrote");
    if (i % 2 == 0) lines.Append(std::string(40, '='));
    if (SaveMessage(base, lines, h) == 0) return false;
    keys.push_back(h.DateKey);
  }
  CloseMessageBase(base);
  return true;
}

class NewMessageWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    bbs_ = &SampleBbs::Get();
    bbs_->Restore();
    ASSERT_TRUE(Append(kGrownTo - 3, /*compress=*/true));
    for (const char* ext : {".HDR", ".MSG", ".MBR"}) {
      const std::string f = std::string("MSGS/GENERAL") + ext;
      grown_[f] = testing::ReadFileBytes(f);
    }
  }
  void TearDown() override { fs::current_path(saved_cwd_); }
  void PutBackGrown() {
    for (const auto& [f, bytes] : grown_) ASSERT_TRUE(testing::WriteFileBytes(f, bytes));
  }

  SampleBbs* bbs_ = nullptr;
  fs::path saved_cwd_;
  std::map<std::string, std::string> grown_;
};

TEST_F(NewMessageWalkTest, SoundBasesAreWalkedByTheirChainAndGiveWhatTheLookupsGive) {
  const struct {
    const char* Name;
    std::optional<int32_t> After, Last;
    size_t Messages;
  } cases[] = {
      {"GENERAL", {}, {}, kGrownTo - 1},            // the caller's lastread 1
      {"GENERAL", 0, {}, kGrownTo},                 // from the start
      {"GENERAL", 2000, 2050, 50},                  // a middle stretch
      {"GENERAL", kGrownTo - 1, {}, 1},             // the last message only
      {"GENERAL", kGrownTo, {}, 0},                 // nothing new
      {"GENERAL", INT32_MIN, INT32_MAX, kGrownTo},  // numbers from the records
      {"GENERAL", -5, 7000, kGrownTo},              // wider than the base
      {"TECH", {}, {}, 2},                          // the small sample base
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " after " + std::to_string(c.After.value_or(-1)));
    const WalkRuns runs = WalkEveryWay(c.Name, c.After, c.Last);
    ASSERT_TRUE(runs.Opened);
    EXPECT_EQ(runs.Lookups.size(), c.Messages);
    EXPECT_TRUE(runs.Agree());
    EXPECT_EQ(runs.ScanResult, WalkResult::kDone) << "the chain was not taken";
  }
  // Reply links came through.
  size_t replies = 0;
  for (const auto& m : WalkEveryWay("GENERAL").Writer) replies += m.Links.RepliedTo != 0;
  EXPECT_GT(replies, 600u);
  // Texts came through: compressed lines expanded, runs restored.
  const WalkRuns runs = WalkEveryWay("GENERAL", 2001, 2002);
  ASSERT_EQ(runs.Writer.size(), 1u);
  EXPECT_EQ(runs.Writer[0].Lines.back(), std::string(40, '='));
  EXPECT_EQ(runs.Writer[0].Lines.front(), "Line 0 of the thing that you and the others wrote");
}

TEST_F(NewMessageWalkTest, DamagedBasesAreNoticedAndGiveWhatTheLookupsGive) {
  const int64_t table_a = 140;
  const int64_t table_b = 4236;
  const int64_t first_number = 12 + 91;
  const struct {
    const char* What;
    int64_t Offset;
    int32_t Value;
    bool Byte;
    bool InChainA = true;  // the walk must see it (else: only the key lookups meet it)
  } damages[] = {
      {"hash slot emptied", table_a + 4 * 2, 0, false},
      {"hash slot names an older header", table_a + 4 * 5, 5, false},
      {"number link skips a header", RecordAt(2050) + 9, 2, false},
      {"number link names a record past the end", RecordAt(1030) + 9, 99999, false},
      {"base chain skips a message", RecordAt(1500) + 236, 1502, false},
      {"base chain loops back", RecordAt(1800) + 236, 1000, false},
      {"base chain runs past the end", RecordAt(1900) + 236, 99999, false},
      {"base chain ends early", RecordAt(2100) + 236, 0, false},
      {"number repeated", RecordAt(1600) + 1, 1599, false},
      {"number negative", RecordAt(1) + 1, -5, false},
      {"first number points into the chain", first_number, 500, false},
      {"first number missing", first_number, 0, false},
      {"header marked free", RecordAt(1700), 0xFF, true},
      {"DateKey slot emptied", table_b + 4 * 7, 0, false, false},
      {"DateKey link names a record past the end", RecordAt(2000) + 13, 99999, false, false},
      {"DateKey link loops back", RecordAt(1990) + 13, 1990, false, false},
      {"DateKey above the one before it in its chain", RecordAt(1985) + 5, 0x7FFFFF00, false,
       false},
      {"DateKey link joins another slot's chain", RecordAt(2080) + 13, 1200, false, false},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.What);
    PutBackGrown();
    if (d.Byte)
      PatchByte(kHdr, d.Offset, static_cast<uint8_t>(d.Value));
    else
      Patch(kHdr, d.Offset, d.Value);
    for (const auto& [after, last] :
         {std::pair<std::optional<int32_t>, std::optional<int32_t>>{{}, {}},
          {INT32_MIN, INT32_MAX}}) {
      const WalkRuns runs = WalkEveryWay("GENERAL", after, last);
      ASSERT_TRUE(runs.Opened);
      EXPECT_TRUE(runs.Agree());
      // A free mark counts only where the lookups skip free records.
      if (d.InChainA && (!d.Byte || after)) {
        EXPECT_NE(runs.ScanResult, WalkResult::kDone) << "damage not seen";
      }
    }
  }
}

// The proof of the chain from the caller's first new message on: sound
// stretches are proven, damage the lookups of the range meet is refused,
// damage only below the range is not read at all. (Every walk above also
// runs it on the whole range through a store that always takes it.)
TEST_F(NewMessageWalkTest, TheChainAboveTheLastreadIsProvenWithoutReadingBelow) {
  const auto proven = [](int32_t after) {
    MessageBase base;
    EXPECT_TRUE(OpenMessageBaseAt(base, "MSGS/", "GENERAL", kBasePartHeaders));
    MessageHeader first;
    const int32_t start = FindMessageHeader(base, HeaderKey::kNumber, after + 1, first);
    RecordWindow window(base.Hdr);
    RecordWindow probe(base.Hdr, 32);
    ChainRange range;
    range.After = after;
    range.Last = base.Header.LastNumber;
    const bool ok = start != 0 && VerifyChainAbove(base, window, probe, range, start, nullptr) ==
                                      AboveProof::kSound;
    CloseMessageBase(base);
    return ok;
  };
  for (int32_t after : {1, 1000, 1025, 2000, kGrownTo - 1}) EXPECT_TRUE(proven(after)) << after;
  const struct {
    const char* What;
    int64_t Offset;
    int32_t Value;
    bool Refused;  // with the range above message 1000
  } damages[] = {
      {"number link skips a header", RecordAt(2050) + 9, 2, true},
      {"base chain skips a message", RecordAt(1500) + 236, 1502, true},
      {"base chain loops back", RecordAt(1800) + 236, 1000, true},
      {"number repeated", RecordAt(1600) + 1, 1599, true},
      {"hash slot names an older header", 140 + 4 * 5, 5, true},
      {"a slot's header below renumbered into the range", RecordAt(980) + 1, 2004, true},
      {"number negative below", RecordAt(1) + 1, -5, false},
      {"base chain skips a message below", RecordAt(500) + 236, 502, false},
      {"first number missing", 12 + 91, 0, false},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.What);
    PutBackGrown();
    Patch(kHdr, d.Offset, d.Value);
    EXPECT_EQ(proven(1000), !d.Refused);
    EXPECT_TRUE(WalkEveryWay("GENERAL", 1000, {}).Agree());
  }
}

// Another node posts while this one walks: the walk hands over exactly the
// messages up to the base's last number as read at open, texts whole,
// whether the posts come during the scan's walk, during a writer's walk,
// or between the two (then the writer's range includes them).
TEST_F(NewMessageWalkTest, PostsByAnotherProcessDuringTheWalkAreNotMisread) {
  enum class When { kDuringScan, kDuringWriter, kBetween };
  for (When when : {When::kDuringScan, When::kDuringWriter, When::kBetween}) {
    SCOPED_TRACE(static_cast<int>(when));
    PutBackGrown();
    const WalkRuns before = WalkEveryWay("GENERAL");
    ASSERT_EQ(before.Lookups.size(), size_t{kGrownTo - 1});
    // 40 posts: they take the free records grown before (inside the
    // header window already read) and grow the files beyond the counts
    // the walk took.
    auto post = [] {
      const testing::ChildOutcome out =
          testing::RunInChild([] { return Append(40, /*compress=*/false) ? 0 : 1; });
      ASSERT_TRUE(out.Exited && out.ExitCode == 0) << out.Err << out.Out;
    };
    std::unique_ptr<MailStore> store = MakeBbsMailStore(CallerUser());
    store->LoadSubboards();
    auto walk = [&](bool scan, bool post_inside) {
      std::vector<fuzz::message_base::WalkedMessage> got;
      std::unique_ptr<MailBase> base = store->Open("GENERAL", /*with_text=*/true);
      int32_t lastread = 0;
      EXPECT_TRUE(base && base->FindCaller(lastread));
      if (!base) return got;
      bool posted = !post_inside;
      const std::function<bool(const MailHeader&)> visit = [&](const MailHeader& h) {
        if (!posted && h.Number == 100) {
          posted = true;
          post();
        }
        got.push_back({h, {}, {}, {}});
        if (scan) return true;
        got.back().Links = FindReplyLinks(*base, h);
        base->ReadText(got.back().Lines);
        base->ReadTextBytes('\r', got.back().Text);
        return true;
      };
      if (scan)
        ForEachNewMessage(*base, lastread, base->LastNumber(), visit, [&] { got.clear(); });
      else
        ForEachNewMessage(*base, lastread, base->LastNumber(), visit);
      EXPECT_TRUE(posted);
      return got;
    };
    const auto scanned = walk(/*scan=*/true, when == When::kDuringScan);
    ASSERT_EQ(scanned.size(), before.Lookups.size());
    for (size_t i = 0; i < scanned.size(); ++i)
      ASSERT_EQ(scanned[i].Header.Number, before.Lookups[i].Header.Number);
    if (when == When::kBetween) post();
    const auto written = walk(/*scan=*/false, when == When::kDuringWriter);
    if (when != When::kDuringWriter) {
      // The writer opened the base after the posts: they are in its range.
      const WalkRuns after = WalkEveryWay("GENERAL");
      ASSERT_EQ(after.Lookups.size(), size_t{kGrownTo - 1 + 40});
      EXPECT_TRUE(written == after.Lookups);
    } else {
      EXPECT_TRUE(written == before.Lookups);
    }
  }
}

}  // namespace
}  // namespace owlgate
