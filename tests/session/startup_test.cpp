// Command-line words and the OWLGATE.SUB subboard table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "session/command_words.h"
#include "session/door_main.h"
#include "session/session_fixture.h"
#include "session/subboard_loader.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate::testing {
namespace {

// The match ignores case and may sit inside a longer word, as in NOSWAP. In the last row 254
// letters and the joining blank fill all 255 characters, so SWAP would start at the 256th and is
// lost.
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

// A word the SWAP/TIME test does not use is named, one line each, and
// changes nothing of what the test finds.
TEST(CommandWords, EveryWordTheTestDoesNotUseGetsOneWarning) {
  const std::string unknown =
      "\" on the command line is not a word the door knows (SWAP, "
      "TIME; owlgate --help lists them); it is ignored";
  const std::string fourth =
      "\" on the command line is ignored: the door reads only its first 3 words";
  struct Case {
    std::vector<std::string> Words;
    std::vector<std::string> Warned;
  } cases[] = {
      {{}, {}},
      {{"SWAP", "time"}, {}},
      {{"noswap", "OverTime", ""}, {}},  // longer words holding them count
      {{"--hlep"}, {"warning: \"--hlep" + unknown}},
      {{"swap", "bogus", "TIME"}, {"warning: \"bogus" + unknown}},
      {{"", "x"}, {"warning: \"x" + unknown}},
      {{"a", "b", "c", "SWAP"},
       {"warning: \"a" + unknown, "warning: \"b" + unknown, "warning: \"c" + unknown,
        "warning: \"SWAP" + fourth}},
      {{"SW", "AP"}, {"warning: \"SW" + unknown, "warning: \"AP" + unknown}},
      // Past the 255 characters looked at, SWAP is not seen.
      {{std::string(254, 'x'), "SWAP"},
       {"warning: \"" + std::string(40, 'x') + "..." + unknown, "warning: \"SWAP" + unknown}},
      {{"\x1b[2J\x07"}, {"warning: \"?[2J?" + unknown}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandWordWarnings(c.Words), c.Warned) << ::testing::PrintToString(c.Words);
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
  // Set beforehand so that the false expected below proves the build resets it.
  t.Scanned = true;
  // One text mixes blanks, a tab, an empty line, both kinds of line end and a last line with none.
  // "nope" is dropped because the check does not know it.
  BuildSubboardTable("  general \r\nnope\r\n\r\n\tLocal\nNET", exact, t);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"GENERAL", "LOCAL", "NET"}));
  EXPECT_FALSE(t.Scanned);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_FALSE(t.Entry(1).Joined);
  EXPECT_EQ(t.Entry(1).NewCount, 0);

  // The table still holds three entries here, so a count of 0 shows that a build replaces the old
  // entries and does not append.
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
  // Entry counts from 1 while the generated names count from 0, so the last entry kept is S999 and
  // S1000 to S1199 are dropped.
  EXPECT_EQ(t.Entry(1000).Name, "S999");
}

// Every line that is neither blank nor taken is told, with its number; past
// the capacity only the first line not taken is.
TEST(SubboardTableText, EveryLineNotTakenIsToldWithItsNumber) {
  const std::set<std::string> known = {"GENERAL", "LOCAL"};
  auto exact = [&](const std::string& n) { return known.count(n) > 0; };
  std::string many;
  for (int i = 0; i < 1002; ++i) many += "GENERAL\r\n";
  struct Case {
    std::string Text;
    std::vector<std::pair<int, std::string>> Skipped;
  } cases[] = {
      {"GENERAL\r\nLOCAL\r\n", {}},
      {"GENERAL\r\n  genral \r\n\r\n   \r\nlocal\n", {{2, "GENRAL"}}},
      {"GEN\nGENERAL2\nLOCAL\n\x1AMISSING\n", {{1, "GEN"}, {2, "GENERAL2"}}},
      {"\r\n\r\nNOPE", {{3, "NOPE"}}},
      {many, {{1001, ""}}},
      {many.substr(0, 1000 * 9) + "\r\n \r\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::string>> got;
    SubboardTable t;
    BuildSubboardTable(c.Text, exact, t,
                       [&](int line, const std::string& name) { got.emplace_back(line, name); });
    EXPECT_EQ(got, c.Skipped) << c.Text.substr(0, 60);
  }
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
  SubboardTable table;
  LoadSubboardTable(table);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"LOCAL", "GENTLE"}));
}

// A misspelt name is not dropped in silence: the operator gets a warning
// line and the log a line, both naming the file, the line and the name,
// and the table is built without it.
TEST_F(SubboardFileTest, ANameThatIsNoSubboardIsWarnedAndLogged) {
  InitSharedFileLayer();
  InitSystemConfigLayer();
  ASSERT_EQ(CreateSubboardFile("SUBBOARD.SL2"), 0);
  SharedFile f("SUBBOARD.SL2");
  ASSERT_TRUE(OpenShared(f));
  SubboardEntry e;
  e.Name = "GENERAL";
  ASSERT_GT(AddSubboard(f, e), 0);
  CloseShared(f);
  Config().LogEnabled = true;
  ASSERT_TRUE(WriteFileBytes(dir_.File("OWLGATE.SUB"), "GENRAL\r\ngeneral\r\n"));
  ::testing::internal::CaptureStderr();
  SubboardTable table;
  LoadSubboardTable(table);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Names(table), (std::vector<std::string>{"GENERAL"}));
  const std::string what = "OWLGATE.SUB (" + dir_.File("OWLGATE.SUB") +
                           ") line 1: GENRAL is not a subboard of this BBS; skipped";
  EXPECT_EQ(err, "owlgate: warning: " + what + "\n");
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.LOG")),
            "12-22-2026  09:05:07  Node 0: " + what + "\r\n");
}

}  // namespace
}  // namespace owlgate::testing
