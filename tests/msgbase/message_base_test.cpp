#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "common/door_context.h"
#include "message_base_fixture.h"
#include "msgbase/compression.h"
#include "msgbase/message_index.h"
#include "msgbase/message_text.h"
#include "platform/exit.h"
#include "platform/file_ops.h"

namespace owlgate::testing {
namespace {

// Writes `list` under the .MSG lock as SaveMessage does, returning the
// first block.
int32_t Write(MessageBase& base, LineList list, bool compress = false) {
  return WriteMessageText(base, list, compress);
}

std::vector<std::string> ReadBack(MessageBase& base, int32_t first) {
  LineList out;
  ReadMessageText(base, first, out, true);
  return out.lines();
}

TEST_F(MessageBaseTest, TextBlockLayout) {
  MakeBase();
  // One 10-character line: one block of 11 characters (the line and CR).
  const int32_t a = Write(base_, Lines({"0123456789"}));
  EXPECT_EQ(Block(a).Text, "0123456789\r");
  EXPECT_EQ(Block(a).Next, 0);
  EXPECT_EQ(Block(a).Status, 1);

  // Lines with their CRs totalling exactly 250: one full block whose
  // forward link is taken back to 0, and the record it named stays free
  // for the next text.
  const std::string l1(199, 'a');
  const std::string l2(49, 'b');
  const int32_t b = Write(base_, Lines({l1, l2}));
  EXPECT_EQ(Block(b).Text, l1 + "\r" + l2 + "\r");
  EXPECT_EQ(Block(b).Next, 0);
  const int32_t c = Write(base_, Lines({"next"}));
  EXPECT_EQ(c, b + 1);
  EXPECT_EQ(ReadBack(base_, b), (std::vector<std::string>{l1, l2}));

  // A 255-character line that does not fit in the rest of a block is split
  // across two and read back whole.
  const std::string head(100, 'h');
  const std::string full(255, 'z');
  const int32_t d = Write(base_, Lines({head, full}));
  const TextBlock first = Block(d);
  ASSERT_NE(first.Next, 0);
  EXPECT_EQ(first.Text.size(), 250u);
  EXPECT_EQ(Block(first.Next).Text, std::string(106, 'z') + "\r");
  EXPECT_EQ(Block(first.Next).Next, 0);
  EXPECT_EQ(ReadBack(base_, d), (std::vector<std::string>{head, full}));
}

TEST_F(MessageBaseTest, CompressedTextIsStoredCompressedAndReadExpanded) {
  MakeBase();
  const int32_t b = Write(base_, Lines({"the thing", "xyz"}), /*compress=*/true);
  EXPECT_EQ(Block(b).Text, std::string("\x06\x1C\x83\x1F\rxyz\r"));
  EXPECT_EQ(ReadBack(base_, b), (std::vector<std::string>{"the thing", "xyz"}));
}

TEST_F(MessageBaseTest, BytesWithStorageMeaningsAreReplacedBeforeStoring) {
  MakeBase();
  // A plain line starting with 04h would be read as compressed and byte 01h
  // as a run; CR would split the line.
  const std::string odd = std::string(
      "\x04"
      "a\x01xy\rz",
      7);
  const int32_t b = Write(base_, Lines({odd}));
  EXPECT_EQ(ReadBack(base_, b), (std::vector<std::string>{" a xy z"}));
}

TEST_F(MessageBaseTest, ReadingALongMessageStopsAtTheListCapacity) {
  MakeBase();
  // 450 lines written as raw blocks (125 two-byte lines per block).
  std::string text;
  for (int i = 0; i < 450; ++i) text += std::string(1, static_cast<char>('A' + i % 26)) + "\r";
  ASSERT_TRUE(LockHeader(base_.Msg));
  std::vector<int32_t> recs;
  for (size_t pos = 0; pos < text.size(); pos += 250) recs.push_back(AllocateRecord(base_.Msg));
  for (size_t i = 0; i < recs.size(); ++i) {
    TextBlock t;
    t.Text = text.substr(i * 250, 250);
    t.Next = i + 1 < recs.size() ? recs[i + 1] : 0;
    std::array<uint8_t, kTextBlockSize> buf{};
    EncodeTextBlock(t, buf);
    WriteRecord(base_.Msg, recs[i], buf);
  }
  UnlockHeader(base_.Msg);
  LineList list;
  ReadMessageText(base_, recs[0], list, true);
  EXPECT_EQ(list.Count(), kLineListCapacity);
  EXPECT_EQ(list[399], std::string(1, static_cast<char>('A' + 399 % 26)));
  EXPECT_FALSE(list.Append("one more"));
  EXPECT_EQ(list.Count(), kLineListCapacity);
}

TEST_F(MessageBaseTest, DamagedTextChainsEndWhereTheyGoWrong) {
  MakeBase();
  const int32_t a = Write(base_, Lines({"only line"}));
  const int32_t records = RecordCount(base_.Msg);
  struct Case {
    int32_t Next;
    size_t MaxLines;
  };
  // A block linking to itself is read at most once per record of the file;
  // a link past the end or below 1 is not followed at all.
  for (const Case& c :
       {Case{a, static_cast<size_t>(records)}, Case{records + 50, 1}, Case{-3, 1}}) {
    TextBlock t = Block(a);
    t.Next = c.Next;
    std::array<uint8_t, kTextBlockSize> buf{};
    EncodeTextBlock(t, buf);
    WriteRecord(base_.Msg, a, buf);
    const std::vector<std::string> got = ReadBack(base_, a);
    EXPECT_GE(got.size(), 1u);
    EXPECT_LE(got.size(), c.MaxLines) << c.Next;
    EXPECT_EQ(got[0], "only line");
  }
}

MessageHeader Header(int32_t number, int32_t key) {
  MessageHeader h;
  h.Number = number;
  h.DateKey = key;
  return h;
}

TEST_F(MessageBaseTest, InsertHeaderMovesTakenNumbersUpAndTakenKeysDown) {
  MakeBase();
  ASSERT_TRUE(LockHeader(base_.Hdr));
  MessageHeader first = Header(5, 1000);
  const int32_t r1 = InsertHeader(base_, 0, first);
  MessageHeader second = Header(5, 1000);
  const int32_t r2 = InsertHeader(base_, 0, second);
  MessageHeader third = Header(5, 1000);
  const int32_t r3 = InsertHeader(base_, 0, third);
  UnlockHeader(base_.Hdr);
  EXPECT_EQ(second.Number, 6);
  EXPECT_EQ(second.DateKey, 999);
  EXPECT_EQ(third.Number, 7);
  EXPECT_EQ(third.DateKey, 998);
  MessageHeader found;
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 5, found), r1);
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 6, found), r2);
  EXPECT_EQ(found.DateKey, 999);  // the adjusted header was written back
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kDateKey, 998, found), r3);
  EXPECT_EQ(found.Number, 7);
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 8, found), 0);
}

// Carrying the run of taken keys forward gives every header the key the
// one-by-one search gives, whatever mix of taken keys it meets, also keys
// taken before the run began.
TEST_F(MessageBaseTest, ACarriedRunOfTakenKeysGivesTheKeysOfTheOneByOneSearch) {
  const std::vector<int32_t> computed = {1000, 1000, 1000, 998,  1003, 1000, 990,
                                         1001, 1000, 2024, 2024, 995,  1000};
  std::vector<int32_t> want;
  std::vector<int32_t> got;
  for (const bool carried : {false, true}) {
    MakeBase();
    ASSERT_TRUE(LockHeader(base_.Hdr));
    MessageHeader before = Header(1, 994);  // taken before the run began
    InsertHeader(base_, 0, before);
    TakenKeyRun run;
    for (size_t i = 0; i < computed.size(); ++i) {
      MessageHeader h = Header(static_cast<int32_t>(i) + 2, computed[i]);
      InsertHeader(base_, 0, h, carried ? &run : nullptr);
      (carried ? got : want).push_back(h.DateKey);
    }
    UnlockHeader(base_.Hdr);
  }
  EXPECT_EQ(want, (std::vector<int32_t>{1000, 999, 998, 997, 1003, 996, 990, 1001, 995, 2024, 2023,
                                        993, 992}));
  EXPECT_EQ(got, want);
}

// Keys at the ends of the 32-bit range, as only a damaged base holds them:
// a taken lowest DateKey wraps to the highest (one-by-one and carried
// alike), and a taken highest number refuses the message, freeing its
// record, instead of overflowing.
TEST_F(MessageBaseTest, KeysAtTheEndsOfTheRangeNeverOverflow) {
  for (const bool carried : {false, true}) {
    SCOPED_TRACE(carried ? "carried run" : "one by one");
    MakeBase();
    ASSERT_TRUE(LockHeader(base_.Hdr));
    MessageHeader lowest = Header(1, INT32_MIN);
    ASSERT_NE(InsertHeader(base_, 0, lowest), 0);
    MessageHeader highest = Header(INT32_MAX, 5);
    ASSERT_NE(InsertHeader(base_, 0, highest), 0);
    TakenKeyRun run;
    MessageHeader h = Header(2, INT32_MIN);
    EXPECT_NE(InsertHeader(base_, 0, h, carried ? &run : nullptr), 0);
    EXPECT_EQ(h.DateKey, INT32_MAX);
    const int32_t next = PeekNextRecord(base_.Hdr);
    MessageHeader over = Header(INT32_MAX, 7);
    EXPECT_EQ(InsertHeader(base_, 0, over, carried ? &run : nullptr), 0);
    EXPECT_EQ(PeekNextRecord(base_.Hdr), next);  // the record went back
    MessageHeader found;
    EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kDateKey, 7, found), 0);
    UnlockHeader(base_.Hdr);
  }
}

TEST_F(MessageBaseTest, HashChainsRunInDescendingKeyOrder) {
  MakeBase();
  // 1, 1025, 2049 and 3073 share slot 1; inserted out of order.
  ASSERT_TRUE(LockHeader(base_.Hdr));
  for (int32_t n : {1025, 1, 3073, 2049}) {
    MessageHeader h = Header(n, n * 3);
    InsertHeader(base_, 0, h);
  }
  UnlockHeader(base_.Hdr);
  std::vector<int32_t> chain;
  for (int32_t r = ReadHashEntry(base_, HeaderKey::kNumber, 1); r != 0;) {
    MessageHeader h;
    ReadHeaderRecord(base_, r, h);
    chain.push_back(h.Number);
    r = h.NumberLink;
  }
  EXPECT_EQ(chain, (std::vector<int32_t>{3073, 2049, 1025, 1}));
  MessageHeader found;
  EXPECT_NE(FindMessageHeader(base_, HeaderKey::kNumber, 1025, found), 0);
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 2000 + 1, found), 0);
}

TEST_F(MessageBaseTest, DamagedHashChainsEndTheSearch) {
  MakeBase();
  ASSERT_TRUE(LockHeader(base_.Hdr));
  MessageHeader h = Header(1025, 10);
  const int32_t r = InsertHeader(base_, 0, h);
  UnlockHeader(base_.Hdr);
  // The chain of slot 1 loops on its own record, then points past the end.
  for (int32_t link : {r, 5000}) {
    h.NumberLink = link;
    WriteHeaderRecord(base_, r, h);
    MessageHeader found;
    EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 1, found), 0) << link;
    EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 1025, found), r);
  }
  // Inserting into the damaged chain cuts the bad tail off at the new header.
  ASSERT_TRUE(LockHeader(base_.Hdr));
  MessageHeader low = Header(1, 11);
  const int32_t r2 = InsertHeader(base_, 0, low);
  UnlockHeader(base_.Hdr);
  MessageHeader found;
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 1, found), r2);
  EXPECT_EQ(found.NumberLink, 0);
}

TEST_F(MessageBaseTest, EmptySlotFindsNothingWithoutReadingHeaders) {
  MakeBase();
  // No header records at all: any header read would run past the end.
  MessageHeader found;
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kNumber, 77, found), 0);
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kDateKey, 77, found), 0);
  EXPECT_EQ(HeaderRecordCount(base_), 0);
}

// Region unlocks made on the host, by CountingLock.
int g_unlocks = 0;

platform::DosStatus CountingLock(RegionLock function, platform::DosFile& file, uint32_t offset,
                                 uint32_t length) {
  if (function == RegionLock::kLock) return file.Lock(offset, length);
  ++g_unlocks;
  return file.Unlock(offset, length);
}

// The ways out of the program skip destructors: the exit hook closes every
// base still alive, however many are open at once, and gives back the
// header lock one of them holds. A hook installed before the layer's runs
// after it and reports what it finds.
TEST_F(MessageBaseTest, TheExitHookClosesEveryLiveBaseAndGivesBackItsLocks) {
  for (const char* name : {"ONE", "TWO", "THREE"})
    ASSERT_EQ(CreateMessageBase("", name, BaseHeader{}), 0);
  const ChildOutcome o = RunInChild([] {
    ScopedDoorContext context;  // hooks and bases of this context only
    MessageBase one, two, three;
    platform::AddExitHook([&] {
      std::string seen;
      for (const MessageBase* b : {&one, &two, &three})
        for (const SharedFile* f : {&b->Hdr, &b->Msg, &b->Mbr})
          if (f->Open || f->LockDepth != 0) seen += " still open: " + f->Path;
      if (seen.empty()) seen = "all closed";
      seen += ", " + std::to_string(g_unlocks) + " locks given back";
      std::fputs(seen.c_str(), stdout);
    });
    InitSharedFileLayer();
    SetMultinode(true);
    SetRegionLockCall(&CountingLock);
    InitMessageBaseLayer();
    if (!OpenMessageBaseAt(one, "", "ONE", kBasePartAll) ||
        !OpenMessageBaseAt(two, "", "TWO", kBasePartAll) ||
        !OpenMessageBaseAt(three, "", "THREE", kBasePartHeaders))
      return 1;
    if (!LockHeader(two.Hdr) || !LockHeader(two.Msg)) return 2;
    g_unlocks = 0;  // the opens took and gave back locks of their own
    platform::Terminate(0);
  });
  ASSERT_TRUE(o.Exited) << o.Err;
  EXPECT_EQ(o.ExitCode, 0) << o.Err;
  EXPECT_EQ(o.Out, "all closed, 2 locks given back");
}

TEST_F(MessageBaseTest, OpenFailsCleanlyForMissingPartsAndUnknownNames) {
  BaseHeader bh;
  bh.Description = "From the base";
  bh.AccessLevel = 20;
  bh.PostFlags = 1u << 4;
  ASSERT_EQ(CreateMessageBase("", "TEST", bh), 0);
  SubboardList().clear();
  SubboardEntry e;
  e.Name = "TEST";
  e.Description = "From the list";
  SubboardList().push_back(e);

  ASSERT_TRUE(OpenMessageBase(base_, "TEST", kBasePartAll));
  // The entry takes the base header's settings.
  EXPECT_EQ(FindSubboard("TEST")->Description, "From the base");
  EXPECT_EQ(FindSubboard("TEST")->AccessLevel, 20);
  EXPECT_EQ(FindSubboard("TEST")->postFlags, 1u << 4);

  // A prefix of a listed name is not that subboard.
  EXPECT_FALSE(OpenMessageBase(base_, "TES", kBasePartAll));
  EXPECT_FALSE(base_.Hdr.Open);

  ASSERT_EQ(platform::DeleteFile("TEST.MSG"), 0);
  EXPECT_FALSE(OpenMessageBase(base_, "TEST", kBasePartAll));
  EXPECT_TRUE(base_.Hdr.Open);
  EXPECT_FALSE(base_.Msg.Open);
  EXPECT_FALSE(base_.Mbr.Open);
  // Members alone still open, and nothing of the last base stays open.
  EXPECT_TRUE(OpenMessageBase(base_, "TEST", kBasePartMembers));
  EXPECT_FALSE(base_.Hdr.Open);
  EXPECT_TRUE(base_.Mbr.Open);
  SubboardList().clear();
}

TEST_F(MessageBaseTest, RandomGarbageNeverHangsOrCrashesAReader) {
  MakeBase();
  // 64 header records and 64 text blocks of random bytes, hash tables of
  // random record numbers: every walk must end inside the file.
  std::mt19937 rng(4242);
  auto random_bytes = [&](size_t n) {
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng() % 70);  // small links, often in range
    return b;
  };
  ASSERT_TRUE(LockHeader(base_.Hdr));
  ASSERT_TRUE(LockHeader(base_.Msg));
  for (int i = 0; i < 64; ++i) {
    WriteRecord(base_.Hdr, AllocateRecord(base_.Hdr), random_bytes(kMessageHeaderSize));
    WriteRecord(base_.Msg, AllocateRecord(base_.Msg), random_bytes(kTextBlockSize));
  }
  for (int slot = 0; slot < kHashSlots; ++slot) {
    WriteHashEntry(base_, HeaderKey::kNumber, slot, static_cast<int32_t>(rng() % 90) - 5);
    WriteHashEntry(base_, HeaderKey::kDateKey, slot, static_cast<int32_t>(rng() % 90) - 5);
  }
  UnlockHeader(base_.Msg);
  UnlockHeader(base_.Hdr);
  for (int32_t key = -2000; key < 2000; key += 7) {
    MessageHeader h;
    const int32_t r =
        FindMessageHeader(base_, key % 2 ? HeaderKey::kNumber : HeaderKey::kDateKey, key, h);
    EXPECT_LE(r, HeaderRecordCount(base_));
  }
  for (int32_t b = -2; b < 90; ++b) {
    LineList list;
    ReadMessageText(base_, b, list, true);
    EXPECT_LE(list.Count(), kLineListCapacity);
    for (const std::string& l : list) EXPECT_LE(l.size(), kMaxLineLength);
  }
}

TEST_F(MessageBaseTest, HeadersOfAnotherGeometryAreRefused) {
  ASSERT_EQ(CreateSharedFile("ODD.HDR", 200, kHeaderDataOffset), 0);
  ASSERT_EQ(CreateSharedFile("ODD.MSG", 256, 256), 0);
  ASSERT_EQ(CreateMemberFile("ODD.MBR"), 0);
  EXPECT_FALSE(OpenMessageBaseAt(base_, "", "ODD", kBasePartAll));
  EXPECT_FALSE(base_.Hdr.Open);
}

}  // namespace
}  // namespace owlgate::testing
