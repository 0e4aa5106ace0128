// The sysop's owlgate-bbs post on a real full disk: the sample BBS's
// message bases live on a small tmpfs, and a filler leaves less and less
// room on it, one page at a time, from more than a long message needs down
// to none. Each post either saves the whole message or tells the operator
// what stopped it and saves nothing; either way the bases check clean
// with the real owlgate-bbs check, and a post once the room is back saves
// the message once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "e2e_faults/disk_full_fixture.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/sample_bbs_home.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr int64_t kPage = 4096;
constexpr const char* kSubject = "Full disk post";

// 300 lines of 60 characters: about 18 KB of text blocks, several pages.
std::string Body() {
  std::string body;
  for (int l = 0; l < 300; ++l)
    body +=
        "Line " + std::to_string(l) + " " + std::string(54, static_cast<char>('a' + l % 26)) + "\n";
  return body;
}

ChildOutcome Post(const std::string& bbs) {
  ChildOptions c;
  c.Argv = {OWLGATE_BBS_BIN, "post", bbs, "GENERAL", "--from", "Sysop", "--subject", kSubject};
  c.StdinBytes = Body();
  return RunChild(c);
}

// Copies of the message in GENERAL, each checked whole.
int CopiesPosted(const std::string& bbs) {
  int copies = 0;
  for (const DumpedMessage& m : ParseSubboardDump(DumpSampleSubboard(bbs, "GENERAL"))) {
    if (!m.Fields.count("subject") || m.Fields.at("subject") != kSubject) continue;
    ++copies;
    std::string text;
    for (const std::string& line : m.Lines) text += line + "\n";
    EXPECT_EQ(text.substr(0, Body().size()), Body()) << "the post is not whole";
  }
  return copies;
}

TEST(PostDiskFullE2eTest, EveryRoomLeftSavesTheWholeMessageOrNothingAndTheBaseStaysWhole) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  const std::map<std::string, std::string> bases = FilesIn(bbs.File("MSGS"));
  ScopedTmpfs disk(bbs.File("MSGS"), 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const auto restore = [&] {
    for (const auto& [name, bytes] : bases)
      ASSERT_TRUE(WriteFileBytes(bbs.File("MSGS/" + name), bytes));
  };

  // The room one post takes.
  restore();
  const int64_t empty = disk.FreeBytes();
  ChildOutcome o = Post(bbs.path());
  ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
  const int64_t needed = empty - disk.FreeBytes();
  ASSERT_GE(needed, 2 * kPage);

  int refused = 0;
  for (int64_t room = needed + kPage; room >= 0; room -= kPage) {
    SCOPED_TRACE("room left: " + std::to_string(room) + " of the " + std::to_string(needed) +
                 " bytes a post takes");
    restore();
    ASSERT_TRUE(disk.LeaveFree(room));
    o = Post(bbs.path());
    ASSERT_TRUE(o.Exited) << o.Err;
    EXPECT_EQ(o.Err.find("WRITE Error"), std::string::npos) << o.Err;
    ExpectSampleCheckClean(bbs.path());
    const int copies = CopiesPosted(bbs.path());
    if (o.ExitCode == 0) {
      EXPECT_EQ(copies, 1) << o.Out << o.Err;
      EXPECT_NE(o.Out.find("Saved message "), std::string::npos) << o.Out;
      continue;
    }
    ++refused;
    EXPECT_EQ(o.ExitCode, 1) << o.Err;
    EXPECT_EQ(copies, 0);
    EXPECT_NE(o.Err.find("owlgate-bbs post: disk full writing "), std::string::npos) << o.Err;
    EXPECT_NE(o.Err.find("; nothing was saved and the base of GENERAL was mended"),
              std::string::npos)
        << o.Err;
    // With the room back, the same post saves the message once.
    ASSERT_EQ(::unlink(disk.File("FILLER").c_str()), 0);
    o = Post(bbs.path());
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
    EXPECT_EQ(CopiesPosted(bbs.path()), 1);
    ExpectSampleCheckClean(bbs.path());
  }
  EXPECT_GE(refused, 2);
}

}  // namespace
}  // namespace owlgate::testing
