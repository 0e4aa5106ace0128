// What one save costs in host calls on the base's files, with every lock
// taken (several nodes): on a network file system each call is a round
// trip, so a regression here is a slower BBS on such a mount.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "message_base_fixture.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_save.h"
#include "platform/file_calls.h"
#include "sharedfile/shared_file_lock.h"
#include "sharedfile/shared_file_test_support.h"

namespace owlgate::testing {
namespace {

using platform::HostCall;
using platform::HostCallTally;
using platform::HostFileCalls;

// Six lock calls (.HDR, .MSG, .MBR taken and given back) and twelve
// writes are the save's own steps: a text block's allocation (prefix,
// FileHeader) and the block, the header's allocation, both chain
// insertions, the previous message's next link, the header and the
// BaseHeader. What is left over is one size query per file and the
// window reads: the header areas of .HDR and .MSG, their ends (the free
// heads), the heads of the two hash chains the header enters, .MBR, and
// for a reply the original's part of the thread.
constexpr uint64_t kLockCalls = 6;
constexpr uint64_t kWrites = 12;
constexpr uint64_t kSizeQueries = 3;
constexpr uint64_t kReads = 8;

MessageHeader Header(const std::string& to, int day, int hour, int minute) {
  MessageHeader h;
  h.From = "Robin Hale";
  h.To = to;
  h.Subject = "Costs";
  h.Year = 26;
  h.Month = 12;
  h.Day = static_cast<uint8_t>(day);
  h.Hour = static_cast<uint8_t>(hour);
  h.Minute = static_cast<uint8_t>(minute);
  return h;
}

class SaveCostTest : public MessageBaseTest {
 protected:
  void SetUp() override {
    MessageBaseTest::SetUp();
    SetMultinode(true);
    MakeBase();
    ASSERT_NE(Join("Lee Park"), 0);
    // A base of some size, a message a minute over two days, so the hash
    // chains and the files span many windows.
    for (int i = 0; i < kMessages; ++i) {
      MessageHeader h = Header(i % 5 == 0 ? "Lee Park" : "All", 1 + i / 1440, i / 60 % 24, i % 60);
      LineList lines = Lines({"Message " + std::to_string(i)});
      ASSERT_NE(SaveMessage(base_, lines, h), 0);
      if (i == kMessages / 2) thread_key_ = h.DateKey;
    }
  }
  // One save's calls, with its growth of the free lists (16 records at a
  // time: a write and a commit more, one save in sixteen) left out.
  HostCallTally Cost(MessageHeader h, int text_lines = 1) {
    LineList lines;
    for (int i = 0; i < text_lines; ++i) lines.Append(std::string(200, 'a' + i % 26));
    const HostCallTally before = HostFileCalls();
    EXPECT_NE(SaveMessage(base_, lines, h), 0);
    HostCallTally d = HostFileCalls().Since(before);
    if (d[HostCall::kSync] > 0) {
      d.ByKind[static_cast<size_t>(HostCall::kWrite)] -= 2 * d[HostCall::kSync];
      d.ByKind[static_cast<size_t>(HostCall::kSync)] = 0;
    }
    return d;
  }

  static constexpr int kMessages = 2500;
  int32_t thread_key_ = 0;
};

TEST_F(SaveCostTest, ASaveCostsItsOwnStepsAndAFewReads) {
  struct Case {
    const char* Name;
    MessageHeader Header;
    int TextLines;
    uint64_t ExtraWrites;  // at most, beyond the twelve
  } cases[] = {
      {"to all", Header("All", 3, 10, 0), 1, 0},
      {"to a member", Header("Lee Park", 3, 10, 1), 1, 2},  // the last personal one, the member
      // The original, and then the reply before it in thread order.
      {"a reply in a thread", Header("All", 3, 10, 2), 1, 2},
      {"three blocks of text", Header("All", 3, 10, 3), 3, 6},  // two more allocations
  };
  cases[2].Header.ReplyTo = thread_key_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case twice: the first may grow a free list.
    for (int round = 0; round < 2; ++round) {
      MessageHeader h = c.Header;
      h.Minute = static_cast<uint8_t>(h.Minute + 10 * round);
      const HostCallTally d = Cost(h, c.TextLines);
      EXPECT_EQ(d[HostCall::kLock], kLockCalls) << d.Describe();
      EXPECT_GE(d[HostCall::kWrite], kWrites) << d.Describe();
      EXPECT_LE(d[HostCall::kWrite], kWrites + c.ExtraWrites) << d.Describe();
      EXPECT_LE(d[HostCall::kStat], kSizeQueries) << d.Describe();
      EXPECT_LE(d[HostCall::kRead], kReads) << d.Describe();
      EXPECT_EQ(d.Total(),
                d[HostCall::kLock] + d[HostCall::kWrite] + d[HostCall::kStat] + d[HostCall::kRead])
          << d.Describe();
    }
  }
}

// Posts from separate processes in one busy minute share the minute's
// DateKey bits, and each new one steps down past every key taken before
// it, one chain lookup per key: those lookups come from the windows, not
// from a read each.
TEST_F(SaveCostTest, AnotherPostInABusyMinuteStillCostsAFewReads) {
  for (int i = 0; i < 600; ++i) {
    MessageHeader h = Header("All", 4, 9, 30);
    LineList lines = Lines({"Busy " + std::to_string(i)});
    ASSERT_NE(SaveMessage(base_, lines, h), 0);  // no run of taken keys carried over
  }
  for (int round = 0; round < 2; ++round) {
    const HostCallTally d = Cost(Header("All", 4, 9, 30));
    EXPECT_EQ(d[HostCall::kLock], kLockCalls) << d.Describe();
    // The header is written once more with the key it ended up with.
    EXPECT_EQ(d[HostCall::kWrite], kWrites + 1) << d.Describe();
    EXPECT_LE(d[HostCall::kStat], kSizeQueries) << d.Describe();
    // 600 taken keys' headers lie in three windows.
    EXPECT_LE(d[HostCall::kRead], kReads + 3) << d.Describe();
  }
}

}  // namespace
}  // namespace owlgate::testing
