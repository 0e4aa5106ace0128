/*
 * Checks the tally an import keeps of posted and skipped replies: its counts, the sentences built
 * from them, and the point at which it reports itself full.
 */
#include "upload/import_summary.h"

#include <gtest/gtest.h>

namespace owlgate {
namespace {

TEST(ImportSummaryTest, CountsPerSubboardInFirstPostedOrderAndPerReason) {
  ImportSummary s;
  EXPECT_EQ(s.PostedText(), "Posted no replies");
  EXPECT_EQ(s.SkippedText(), "No replies were skipped");
  for (const char* name : {"TECH", "GENERAL", "TECH", "TECH"}) s.Posted(name);
  s.Skipped(SkipReason::kPrivate);
  s.Skipped(SkipReason::kNotFromCaller);
  s.Skipped(SkipReason::kPrivate);
  EXPECT_EQ(s.posted_total(), 4);
  EXPECT_EQ(s.posted("TECH"), 3);
  EXPECT_EQ(s.posted("NEWS"), 0);
  EXPECT_EQ(s.skipped_total(), 3);
  EXPECT_EQ(s.PostedText(), "Posted 4 replies: TECH 3, GENERAL 1");
  // Reasons are not listed in the order they were met: kPrivate was recorded first but is printed
  // second.
  EXPECT_EQ(s.SkippedText(), "Skipped 3 replies: 1 not from you, 2 private (not supported here)");
  s.StoppedAtLimit();
  EXPECT_EQ(s.SkippedText(),
            "Skipped 3 replies: 1 not from you, 2 private (not supported here); stopped at the "
            "limit of 1000");
}

TEST(ImportSummaryTest, FullAtTheLimitOfPostedReplies) {
  ImportSummary s;
  // 2000 skips, twice the limit, must still leave room for all 1000 posts.
  for (int i = 0; i < 2 * kMaxRepliesPerUpload; ++i) s.Skipped(SkipReason::kNoAccess);
  EXPECT_FALSE(s.Full());  // skipped replies do not count towards it
  for (int i = 0; i < kMaxRepliesPerUpload - 1; ++i) s.Posted("GENERAL");
  EXPECT_FALSE(s.Full());
  s.Posted("GENERAL");
  EXPECT_TRUE(s.Full());
  EXPECT_EQ(s.PostedText(), "Posted 1000 replies: GENERAL 1000");
}

}  // namespace
}  // namespace owlgate
