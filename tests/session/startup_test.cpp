// Command-line words and the OWLGATE.SUB subboard table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "door/subboard_table.h"
#include "session/command_words.h"
#include "session/door_main.h"
#include "session/session_fixture.h"
#include "session/subboard_loader.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate::testing {
namespace {

TEST(CommandWords, SwapAndTimeAreSubstringsOfTheFirstThreeWords) {
  struct Case {
    std::vector<std::string> Words;
    bool Swap, Time;
  } cases[] = {
      {{}, false, false},
      {{"swap"}, true, false},
      {{"x", "y", "Time"}, false, true},
      {{"NOSWAP", "overtime"}, true, true},
      {{"a", "b", "c", "SWAP"}, false, false},          // a fourth word is not seen
      {{"SW", "AP"}, false, false},                     // joined with a blank
      {{std::string(254, 'x'), "SWAP"}, false, false},  // beyond 255 characters
  };
  for (const Case& c : cases) {
    const CommandWords got = ParseCommandWords(c.Words);
    EXPECT_EQ(got.Swap, c.Swap) << ::testing::PrintToString(c.Words);
    EXPECT_EQ(got.Time, c.Time) << ::testing::PrintToString(c.Words);
  }
}

std::vector<std::string> Names(const SubboardTable& t) {
  std::vector<std::string> out;
  for (const auto& e : t.Entries) out.push_back(e.Name);
  return out;
}

TEST(SubboardTableText, LinesAreTrimmedUpperCasedAndCheckedExactly) {
  const std::set<std::string> known = {"GENERAL", "LOCAL", "NET"};
  auto exact = [&](const std::string& n) { return known.count(n) > 0; };
  SubboardTable t;
  t.Scanned = true;
  BuildSubboardTable("  general \r\nnope\r\n\r\n\tLocal\nNET", exact, t);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"GENERAL", "LOCAL", "NET"}));
  EXPECT_FALSE(t.Scanned);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_FALSE(t.Entry(1).Joined);
  EXPECT_EQ(t.Entry(1).NewCount, 0);

  BuildSubboardTable("", exact, t);
  EXPECT_EQ(t.Count(), 0);
  // A DOS end-of-file mark ends the text.
  BuildSubboardTable(
      "LOCAL\r\n\x1A"
      "GENERAL\r\n",
      exact, t);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"LOCAL"}));
}

TEST(SubboardTableText, NeverMoreThanAThousandEntries) {
  std::string text;
  for (int i = 0; i < 1200; ++i) text += "S" + std::to_string(i) + "\r\n";
  SubboardTable t;
  BuildSubboardTable(
      text, [](const std::string&) { return true; }, t);
  ASSERT_EQ(t.Count(), kSubboardTableCapacity);
  EXPECT_EQ(t.Entry(1000).Name, "S999");
}

using SubboardFileTest = SessionTest;

TEST_F(SubboardFileTest, ANameTheDirectoryOnlyBeginsWithIsSkipped) {
  InitSharedFileLayer();
  InitSystemConfigLayer();
  ASSERT_EQ(CreateSubboardFile("SUBBOARD.SL2"), 0);
  SharedFile f("SUBBOARD.SL2");
  ASSERT_TRUE(OpenShared(f));
  for (const char* name : {"GENERAL", "GENTLE", "LOCAL"}) {
    SubboardEntry e;
    e.Name = name;
    ASSERT_GT(AddSubboard(f, e), 0);
  }
  CloseShared(f);
  // "GEN" would be found as GENERAL by the directory's prefix search.
  ASSERT_TRUE(WriteFileBytes(dir_.File("OWLGATE.SUB"), "gen\r\nlocal\r\nGENTLE\r\nMISSING\r\n"));
  LoadSubboardTable();
  EXPECT_EQ(Names(Table()), (std::vector<std::string>{"LOCAL", "GENTLE"}));
}

}  // namespace
}  // namespace owlgate::testing
