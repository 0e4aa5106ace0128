/*
 * Messages are saved into a newly made base through SaveMessage, and the stored records, base
 * header and member file are then read back and compared. MakeBase comes first in each fixture
 * test, since the helpers work on the shared base_. Save yields a record number, or 0 for a
 * refusal, and At turns that number into the stored header. ReadBaseHeader has to run before
 * base_.Header is inspected. Date keys are also checked alone, without a base.
 */
#include "msgbase/message_save.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bbsdata/members.h"
#include "bbsdata/system_config.h"
#include "message_base_fixture.h"
#include "msgbase/date_key.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_text.h"
#include "platform/file.h"
#include "sharedfile/shared_file_lock.h"
#include "sharedfile/shared_file_test_support.h"

namespace owlgate::testing {
namespace {

// With the default minute, messages from this helper share one time, so their date keys can differ
// only through the random bits and the step taken on a collision.
MessageHeader Reply(const std::string& to = "", uint8_t minute = 30) {
  MessageHeader h;
  h.From = "Robin Hale";
  h.To = to;
  h.Subject = "Hello";
  h.Year = 26;
  h.Month = 12;
  h.Day = 22;
  h.Hour = 14;
  h.Minute = minute;
  return h;
}

int32_t Save(MessageBase& base, MessageHeader& h, const std::string& text = "Some text") {
  LineList lines = Lines({text});
  return SaveMessage(base, lines, h);
}

// Loads the record anew at each call, so links that a later save wrote into an older message are
// seen.
MessageHeader At(MessageBase& base, int32_t r) {
  MessageHeader h;
  ReadHeaderRecord(base, r, h);
  return h;
}

class MessageSaveTest : public MessageBaseTest {};

TEST_F(MessageSaveTest, FirstMessageOfAnEmptyBase) {
  MakeBase();
  MessageHeader h = Reply();
  const int32_t r = Save(base_, h);
  ASSERT_NE(r, 0);
  const MessageHeader s = At(base_, r);
  EXPECT_EQ(s.Number, 1);
  EXPECT_EQ(s.PrevNumber, 0);
  EXPECT_EQ(s.NextNumber, 0);
  // A message that answers nothing is a whole thread by itself, so both thread ends are its own
  // key.
  EXPECT_EQ(s.ThreadFirst, s.DateKey);
  EXPECT_EQ(s.ThreadLast, s.DateKey);
  EXPECT_EQ(s.From, "Robin Hale");
  EXPECT_EQ(s.Minute, 30);
  ReadBaseHeader(base_);
  EXPECT_EQ(base_.Header.Count, 1);
  EXPECT_EQ(base_.Header.HighestNumber, 1);
  EXPECT_EQ(base_.Header.FirstNumber, 1);
  EXPECT_EQ(base_.Header.LastNumber, 1);
  LineList text;
  ReadMessageText(base_, s.FirstBlock, text, true);
  EXPECT_EQ(text.lines(), std::vector<std::string>{"Some text"});
  MessageHeader found;
  EXPECT_EQ(FindMessageHeader(base_, HeaderKey::kDateKey, s.DateKey, found), r);
}

TEST_F(MessageSaveTest, ConsecutiveSavesLinkTheBaseChain) {
  BaseHeader bh;
  // The base is empty, yet numbering goes on from the stored highest number: 40 gives 41, 42 and
  // 43, and FirstNumber becomes 41.
  bh.HighestNumber = 40;
  MakeBase(bh);
  MessageHeader m41 = Reply(), m42 = Reply(), m43 = Reply();
  const int32_t r41 = Save(base_, m41);
  const int32_t r42 = Save(base_, m42);
  const int32_t r43 = Save(base_, m43);
  EXPECT_EQ(At(base_, r41).Number, 41);
  EXPECT_EQ(At(base_, r41).NextNumber, 42);
  // NextNumber holds a message number while NextRecord holds a record number, so the second is
  // compared with what Save returned.
  EXPECT_EQ(At(base_, r41).NextRecord, r42);
  EXPECT_EQ(At(base_, r42).Number, 42);
  EXPECT_EQ(At(base_, r42).PrevNumber, 41);
  EXPECT_EQ(At(base_, r42).NextNumber, 43);
  EXPECT_EQ(At(base_, r42).NextRecord, r43);
  EXPECT_EQ(At(base_, r43).PrevNumber, 42);
  EXPECT_EQ(At(base_, r43).NextNumber, 0);
  EXPECT_EQ(At(base_, r43).NextRecord, 0);
  ReadBaseHeader(base_);
  EXPECT_EQ(base_.Header.Count, 3);
  EXPECT_EQ(base_.Header.FirstNumber, 41);
  EXPECT_EQ(base_.Header.LastNumber, 43);
}

TEST_F(MessageSaveTest, StaleHighestNumberIsPassedOver) {
  MakeBase();
  MessageHeader a = Reply(), b = Reply(), c = Reply();
  Save(base_, a);
  Save(base_, b);
  // Another program left the highest number behind message 2.
  ASSERT_TRUE(LockHeader(base_.Hdr));
  // The header is read again under the lock, so the write changes the highest number and puts the
  // other fields back as they stand.
  ReadBaseHeader(base_);
  base_.Header.HighestNumber = 1;
  WriteBaseHeader(base_);
  UnlockHeader(base_.Hdr);
  // A highest number of 1 would give 2, which is taken, so the save goes on to 3 and stores that
  // as the new highest.
  const int32_t r = Save(base_, c);
  EXPECT_EQ(At(base_, r).Number, 3);
  EXPECT_EQ(At(base_, r).PrevNumber, 2);
  ReadBaseHeader(base_);
  EXPECT_EQ(base_.Header.HighestNumber, 3);
  EXPECT_EQ(base_.Header.LastNumber, 3);
}

TEST_F(MessageSaveTest, SameMinuteGetsDistinctKeysAndCollisionsGoOneLower) {
  MakeBase();
  MessageHeader a = Reply(), b = Reply();
  SeedBbsRandom(99);
  Save(base_, a);
  SeedBbsRandom(99);  // the same random bits again
  Save(base_, b);
  // Equal time and equal random bits give the same key twice; the second save finds it taken and
  // uses the key one below.
  EXPECT_EQ(b.DateKey, a.DateKey - 1);
  MessageHeader found;
  EXPECT_NE(FindMessageHeader(base_, HeaderKey::kDateKey, a.DateKey, found), 0);
  EXPECT_EQ(found.Number, 1);
  EXPECT_NE(FindMessageHeader(base_, HeaderKey::kDateKey, b.DateKey, found), 0);
  EXPECT_EQ(found.Number, 2);
}

TEST_F(MessageSaveTest, MailToAMemberEntersThePersonalChain) {
  MakeBase();
  const int32_t q = Join("Lee Park");
  ASSERT_NE(q, 0);
  // The lower-case name still reaches the member "Lee Park", so letter case does not matter in the
  // match.
  MessageHeader first = Reply("lee park");
  const int32_t r1 = Save(base_, first);
  MemberRecord m;
  ReadMember(base_.Mbr, m, q);
  EXPECT_EQ(m.FirstPersonal, 1);
  EXPECT_EQ(m.LastPersonal, 1);
  EXPECT_EQ(At(base_, r1).RecipientPrev, 0);

  // Message 2 goes to someone else, so the personal chain must run from 1 straight to 3 while the
  // base chain includes 2.
  MessageHeader other = Reply("All");
  Save(base_, other);
  MessageHeader second = Reply("Lee Park");
  const int32_t r3 = Save(base_, second);
  ReadMember(base_.Mbr, m, q);
  EXPECT_EQ(m.FirstPersonal, 1);
  EXPECT_EQ(m.LastPersonal, 3);
  EXPECT_EQ(At(base_, r1).RecipientNext, 3);
  EXPECT_EQ(At(base_, r1).RecipientNextRecord, r3);
  EXPECT_EQ(At(base_, r3).RecipientPrev, 1);
  EXPECT_EQ(At(base_, r3).RecipientNext, 0);
}

TEST_F(MessageSaveTest, MailToANonMemberLeavesMembersAlone) {
  MakeBase();
  Join("Lee Park");
  // Comparing the whole file's bytes shows a change to whichever member field was touched.
  const std::string before = File("TEST.MBR");
  MessageHeader h = Reply("Somebody Else");
  const int32_t r = Save(base_, h);
  EXPECT_EQ(At(base_, r).RecipientPrev, 0);
  EXPECT_EQ(At(base_, r).RecipientNext, 0);
  EXPECT_EQ(At(base_, r).RecipientNextRecord, 0);
  EXPECT_EQ(File("TEST.MBR"), before);
}

TEST_F(MessageSaveTest, NamesAreCutAndEmptyTextsAreNotSaved) {
  MakeBase();
  // The record has room for 29 characters in a name, so 28 would fit; the cut to 25 is therefore
  // the save's own limit.
  MessageHeader h = Reply(std::string(28, 'T'));
  h.From = std::string(30, 'F');
  const int32_t r = Save(base_, h);
  EXPECT_EQ(At(base_, r).From, std::string(25, 'F'));
  EXPECT_EQ(At(base_, r).To, std::string(25, 'T'));

  LineList none;
  MessageHeader e = Reply();
  EXPECT_EQ(SaveMessage(base_, none, e), 0);
  ReadBaseHeader(base_);
  EXPECT_EQ(base_.Header.Count, 1);
  EXPECT_EQ(HeaderRecordCount(base_), 16);  // only the first growth of the free list
}

TEST_F(MessageSaveTest, LockedBaseSavesNothing) {
  MakeBase();
  SetMultinode(true);
  ScopedFakeClock clock;  // the lock retries pass at once
  platform::DosFile other;
  ASSERT_EQ(other.Open("TEST.HDR"), 0);
  ASSERT_EQ(other.Lock(0, 12), 0);  // another node holds the .HDR lock
  // The files are copied after the lock is taken, so the comparison covers just the refused save.
  const std::string hdr = File("TEST.HDR");
  const std::string msg = File("TEST.MSG");
  MessageHeader h = Reply();
  EXPECT_EQ(Save(base_, h), 0);
  EXPECT_EQ(File("TEST.HDR"), hdr);
  EXPECT_EQ(File("TEST.MSG"), msg);
  ASSERT_EQ(other.Unlock(0, 12), 0);
  // The same header is accepted once the lock is gone, which shows that the lock alone caused the
  // refusal.
  EXPECT_NE(Save(base_, h), 0);
}

TEST(DateKeyTest, FieldsAndYearCases) {
  // 14:30 on 22 December with random bits 5.
  struct Case {
    uint8_t Year;
    uint32_t YearBits;
  };
  // 99 and 87 count from 87, giving 12 and 0; 5 and 10 give 14 and 19, nine more than the year.
  for (const Case& c : {Case{99, 12}, Case{5, 14}, Case{10, 19}, Case{87, 0}}) {
    const uint32_t raw =
        (c.YearBits << 27) | (12u << 23) | (22u << 18) | (14u << 13) | (30u << 7) | 5u;
    // Year bits of 16 or more reach bit 31 and make the value negative: 19 does, 12 and 14 do not.
    // The key is then the value with its sign turned.
    const int32_t signed_raw = static_cast<int32_t>(raw);
    const int32_t expected = signed_raw < 0 ? -signed_raw : signed_raw;
    EXPECT_EQ(ComputeDateKey(c.Year, 12, 22, 14, 30, 5), expected) << int(c.Year);
  }
  EXPECT_GT(ComputeDateKey(10, 1, 1, 0, 0, 0), 0);  // stored negated
  // Later times of one day give larger keys; the random bits stay below
  // the minute.
  EXPECT_LT(ComputeDateKey(26, 3, 4, 10, 59, 127), ComputeDateKey(26, 3, 4, 11, 0, 0));
}

}  // namespace
}  // namespace owlgate::testing

namespace owlgate::testing {
namespace {

// A damaged BaseHeader whose highest number or count is at the 32-bit
// limit: the next message's number or the count would not fit, so nothing
// is saved and the files stay as they were.
TEST_F(MessageSaveTest, CountersAtTheirLimitTakeNoMoreMessages) {
  for (const bool highest : {true, false}) {
    SCOPED_TRACE(highest ? "highest number" : "count");
    BaseHeader bh;
    (highest ? bh.HighestNumber : bh.Count) = INT32_MAX;
    MakeBase(bh);
    const std::string hdr = File("TEST.HDR");
    const std::string msg = File("TEST.MSG");
    MessageHeader h = Reply();
    EXPECT_EQ(Save(base_, h), 0);
    EXPECT_EQ(File("TEST.HDR"), hdr);
    EXPECT_EQ(File("TEST.MSG"), msg);
    // Closed here because the next pass makes its base through the same base_.
    CloseMessageBase(base_);
  }
}

}  // namespace
}  // namespace owlgate::testing
