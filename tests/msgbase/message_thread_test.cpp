// Replies saved into threads, checked field by field against thread order,
// and damage to the thread fields found by the thread check and mended by
// the rebuild.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "msgbase/message_base.h"
#include "msgbase/message_save.h"
#include "msgbase/thread_check.h"

namespace owlgate::testing {
namespace {

struct TreeCase {
  const char* Name;
  std::vector<int> Parents;  // per message in save order: the index it answers, -1 none
  std::vector<std::vector<int>> Threads;  // expected thread order of each root
};

class MessageThreadTest : public MessageBaseTest {
 protected:
  // Saves one message per entry of `parents` (all in the same minute, so
  // DateKeys are not in save order) and returns their records.
  std::vector<int32_t> SaveTree(const std::vector<int>& parents) {
    std::vector<int32_t> records;
    for (size_t i = 0; i < parents.size(); ++i) {
      MessageHeader h;
      h.From = "Robin Hale";
      h.Subject = "Message " + std::to_string(i);
      h.Year = 26;
      h.Month = 12;
      h.Day = 22;
      h.Hour = 14;
      h.Minute = 30;
      if (parents[i] >= 0) h.ReplyTo = Header(records[static_cast<size_t>(parents[i])]).DateKey;
      LineList lines = Lines({"Text of " + std::to_string(i)});
      const int32_t r = SaveMessage(base_, lines, h);
      EXPECT_NE(r, 0);
      records.push_back(r);
    }
    return records;
  }

  MessageHeader Header(int32_t r) {
    MessageHeader h;
    ReadHeaderRecord(base_, r, h);
    return h;
  }

  // Every header of the base by record, and which are messages.
  void LoadAll(std::vector<MessageHeader>& all, std::vector<bool>& member) {
    const int32_t n = HeaderRecordCount(base_);
    all.assign(static_cast<size_t>(n) + 1, MessageHeader{});
    member.assign(static_cast<size_t>(n) + 1, false);
    for (int32_t r = 1; r <= n; ++r) {
      ReadHeaderRecord(base_, r, all[static_cast<size_t>(r)]);
      member[static_cast<size_t>(r)] = all[static_cast<size_t>(r)].Status == kRecordStatusInUse;
    }
  }
};

TEST_F(MessageThreadTest, RepliesTakeTheirPlaceInThreadOrder) {
  const std::vector<TreeCase> cases = {
      {"a chain", {-1, 0, 1, 2}, {{0, 1, 2, 3}}},
      {"siblings in posting order", {-1, 0, 0, 0}, {{0, 1, 2, 3}}},
      // 4 answers 1, whose subtree ends at 2; 3 follows and keeps its place,
      // and the root's subtree still ends at 3.
      {"into the middle", {-1, 0, 1, 0, 1}, {{0, 1, 2, 4, 3}}},
      // 4 answers 1, whose subtree and the root's both ended at 3.
      {"ancestors' ends move", {-1, 0, 1, 2, 1}, {{0, 1, 2, 3, 4}}},
      {"two threads interleaved", {-1, -1, 0, 1, 0, 2}, {{0, 2, 5, 4}, {1, 3}}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeBase();
    const std::vector<int32_t> rec = SaveTree(c.Parents);
    auto key = [&](int i) { return Header(rec[static_cast<size_t>(i)]).DateKey; };
    for (const std::vector<int>& order : c.Threads) {
      for (size_t pos = 0; pos < order.size(); ++pos) {
        const int i = order[pos];
        SCOPED_TRACE("message index " + std::to_string(i));
        const MessageHeader h = Header(rec[static_cast<size_t>(i)]);
        EXPECT_EQ(h.ThreadFirst, key(order[0]));
        EXPECT_EQ(h.ThreadPrev, pos == 0 ? 0 : key(order[pos - 1]));
        EXPECT_EQ(h.ThreadNext, pos + 1 == order.size() ? 0 : key(order[pos + 1]));
        const int parent = c.Parents[static_cast<size_t>(i)];
        EXPECT_EQ(h.ReplyTo, parent < 0 ? 0 : key(parent));
        int replies = 0;
        for (int p : c.Parents) replies += p == i;
        EXPECT_EQ(h.ReplyCount, replies);
        // The subtree's end: the last message of the order whose ancestors
        // include i.
        int end = i;
        for (size_t later = pos + 1; later < order.size(); ++later) {
          int a = order[later];
          while (a >= 0 && a != i) a = c.Parents[static_cast<size_t>(a)];
          if (a == i) end = order[later];
        }
        EXPECT_EQ(h.ThreadLast, key(end));
      }
    }
    std::vector<MessageHeader> all;
    std::vector<bool> member;
    LoadAll(all, member);
    EXPECT_TRUE(CheckThreads(all, member).empty()) << CheckThreads(all, member)[0].Text;
    CloseMessageBase(base_);
  }
}

TEST_F(MessageThreadTest, AReferenceThatFindsNothingStartsAThread) {
  MakeBase();
  const std::vector<int32_t> rec = SaveTree({-1});
  MessageHeader h;
  h.From = "Robin Hale";
  h.Year = 26;
  h.Month = 12;
  h.Day = 22;
  h.ReplyTo = Header(rec[0]).DateKey + 1;
  LineList lines = Lines({"no original"});
  const int32_t r = SaveMessage(base_, lines, h);
  ASSERT_NE(r, 0);
  const MessageHeader s = Header(r);
  EXPECT_EQ(s.ReplyTo, 0);
  EXPECT_EQ(s.ThreadFirst, s.DateKey);
  EXPECT_EQ(s.ThreadLast, s.DateKey);
  EXPECT_EQ(Header(rec[0]).ReplyCount, 0);
  EXPECT_EQ(Header(rec[0]).ThreadNext, 0);
}

// Damage to a sound tree (0 <- 1 <- 2, 0 <- 3, 1 <- 4): the check names it;
// when the ReplyTo fields are sound the rebuild gives back the saved fields
// exactly, else it changes nothing.
TEST_F(MessageThreadTest, TheCheckFindsDamageAndTheRebuildMendsWhatItCan) {
  struct Damage {
    const char* Name;
    std::function<void(std::vector<MessageHeader>&, const std::vector<int32_t>&)> Apply;
    bool Mendable;
  };
  auto at = [](std::vector<MessageHeader>& all, const std::vector<int32_t>& rec,
               int i) -> MessageHeader& {
    return all[static_cast<size_t>(rec[static_cast<size_t>(i)])];
  };
  const std::vector<Damage> damages = {
      {"a next link left out", [&](auto& all, auto& rec) { at(all, rec, 2).ThreadNext = 0; }, true},
      {"a previous link to a removed reply",
       [&](auto& all, auto& rec) { at(all, rec, 3).ThreadPrev = 12345; }, true},
      {"a reply count not raised", [&](auto& all, auto& rec) { at(all, rec, 1).ReplyCount -= 1; },
       true},
      {"a subtree end not moved",
       [&](auto& all, auto& rec) { at(all, rec, 1).ThreadLast = at(all, rec, 2).DateKey; }, true},
      {"a wrong thread root",
       [&](auto& all, auto& rec) { at(all, rec, 4).ThreadFirst = at(all, rec, 1).DateKey; }, true},
      {"siblings swapped in thread order",
       [&](auto& all, auto& rec) {
         // 0 1 2 4 3 becomes 0 3 1 2 4: every link symmetric, the order wrong.
         auto k = [&](int i) { return at(all, rec, i).DateKey; };
         at(all, rec, 0).ThreadNext = k(3);
         at(all, rec, 3).ThreadPrev = k(0);
         at(all, rec, 3).ThreadNext = k(1);
         at(all, rec, 1).ThreadPrev = k(3);
         at(all, rec, 4).ThreadNext = 0;
       },
       true},
      {"a parent not in the base", [&](auto& all, auto& rec) { at(all, rec, 4).ReplyTo = 777; },
       false},
      {"reply-to fields in a loop",
       [&](auto& all, auto& rec) { at(all, rec, 0).ReplyTo = at(all, rec, 2).DateKey; }, false},
  };
  MakeBase();
  const std::vector<int32_t> rec = SaveTree({-1, 0, 1, 0, 1});
  std::vector<MessageHeader> sound;
  std::vector<bool> member;
  LoadAll(sound, member);
  ASSERT_TRUE(CheckThreads(sound, member).empty());
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.Name);
    std::vector<MessageHeader> all = sound;
    d.Apply(all, rec);
    EXPECT_FALSE(CheckThreads(all, member).empty());
    const std::vector<MessageHeader> damaged = all;
    const std::vector<int32_t> changed = RebuildBrokenThreads(all, member);
    for (size_t r = 1; r < all.size(); ++r) {
      const MessageHeader& want = d.Mendable ? sound[r] : damaged[r];
      EXPECT_EQ(all[r].ThreadFirst, want.ThreadFirst) << "record " << r;
      EXPECT_EQ(all[r].ThreadPrev, want.ThreadPrev) << "record " << r;
      EXPECT_EQ(all[r].ThreadNext, want.ThreadNext) << "record " << r;
      EXPECT_EQ(all[r].ThreadLast, want.ThreadLast) << "record " << r;
      EXPECT_EQ(all[r].ReplyCount, want.ReplyCount) << "record " << r;
      EXPECT_EQ(all[r].ReplyTo, damaged[r].ReplyTo) << "record " << r;
    }
    EXPECT_EQ(changed.empty(), !d.Mendable);
    if (d.Mendable) {
      EXPECT_TRUE(CheckThreads(all, member).empty());
    }
  }
}

}  // namespace
}  // namespace owlgate::testing
