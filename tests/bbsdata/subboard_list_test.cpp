/*
 * Checks how the subboard list is loaded, how its records are encoded and decoded, and how entries
 * are searched and tested for access. LoadSubboardList takes no path, so a test that loads first
 * calls UseDataDirectory, then WriteSubboards, then the load itself. The loaded list is shared
 * state that SubboardList and FindSubboard read, which is why each such test loads its own. The
 * record and access tests work on entries in memory only.
 */
#include "bbsdata/subboard_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/system_config.h"
#include "sharedfile/member_tree.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::TempDir;

// Points DataDirectory at `dir` through a real CONFIG.SL2 and NODES.SL2.
void UseDataDirectory(const TempDir& dir) {
  InitSystemConfigLayer();
  SystemConfig c;
  c.Version = 210;
  c.NodeCount = 1;
  c.DataDirectory = dir.path() + "/";
  ASSERT_EQ(WriteSystemConfigFile(dir.File("CONFIG.SL2"), c), 0);
  ASSERT_TRUE(testing::WriteFileBytes(dir.File("NODES.SL2"), std::string(128, '\0')));
  // OpenBbsFiles is given no directory, so the test's own becomes the current one while it runs.
  testing::ScopedChdir cwd(dir.path());
  ASSERT_TRUE(OpenBbsFiles(3));
  // The data directory read from the configuration stays in force after the close; the later load
  // depends on that.
  CloseBbsFiles();
}

SubboardEntry Entry(const std::string& name, uint16_t level = 0, FlagSet flags = 0) {
  SubboardEntry e;
  e.Name = name;
  e.Directory = "C:\\SL\\MSG\\";
  e.Description = name + " talk";
  e.AccessLevel = level;
  e.AccessFlags = flags;
  // Differs from the access flag the first test uses (3), so swapping the two flag fields would
  // show up there.
  e.postFlags = WithFlag(0, 5);
  return e;
}

// With no entries this still leaves a valid file holding an empty tree, which is not the same case
// as a missing file.
void WriteSubboards(const TempDir& dir, const std::vector<SubboardEntry>& entries) {
  ASSERT_EQ(CreateSubboardFile(dir.File("SUBBOARD.SL2")), 0);
  SharedFile f(dir.File("SUBBOARD.SL2"));
  ASSERT_TRUE(OpenShared(f));
  for (const SubboardEntry& e : entries) ASSERT_NE(AddSubboard(f, e), 0) << e.Name;
  CloseShared(f);
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const SubboardEntry& e : SubboardList()) names.push_back(e.Name);
  return names;
}

TEST(SubboardListTest, LoadsInNameOrderWithEveryField) {
  TempDir dir;
  UseDataDirectory(dir);
  WriteSubboards(dir, {Entry("GENERAL", 10, WithFlag(0, 3)), Entry("GEN"), Entry("GAMES"),
                       Entry("ZED"), Entry("ADS")});
  LoadSubboardList();
  EXPECT_EQ(Names(), (std::vector<std::string>{"ADS", "GAMES", "GEN", "GENERAL", "ZED"}));
  // Index 3 is GENERAL in name order, the one entry written with a level and an access flag.
  const SubboardEntry& g = SubboardList()[3];
  EXPECT_EQ(g.Directory, "C:\\SL\\MSG\\");
  EXPECT_EQ(g.Description, "GENERAL talk");
  EXPECT_EQ(g.AccessLevel, 10);
  EXPECT_EQ(g.AccessFlags, WithFlag(0, 3));
  EXPECT_EQ(g.postFlags, WithFlag(0, 5));

  // A reload replaces the list; a missing file leaves it empty.
  LoadSubboardList();
  // Still 5 and not 10: loading does not append.
  EXPECT_EQ(SubboardList().size(), 5u);
  std::remove(dir.File("SUBBOARD.SL2").c_str());
  LoadSubboardList();
  EXPECT_TRUE(SubboardList().empty());
}

TEST(SubboardListTest, EmptyTreeGivesAnEmptyList) {
  TempDir dir;
  UseDataDirectory(dir);
  WriteSubboards(dir, {});
  LoadSubboardList();
  EXPECT_TRUE(SubboardList().empty());
  // An empty query matches the first entry when there is one, so the empty list needs its own
  // check.
  EXPECT_EQ(FindSubboard(""), nullptr);
}

TEST(SubboardListTest, DirectoryFieldIsReadAsFortyCharactersAtMost) {
  // A damaged length byte (60) must not run into the description at 67.
  std::vector<uint8_t> r(kSubboardRecordMinimumSize, 0);
  EncodeSubboardRecord(Entry("GEN"), r);
  r[kSubboardDirectoryOffset] = 60;
  const SubboardEntry e = DecodeSubboardRecord(r);
  EXPECT_EQ(e.Directory.size(), 40u);
  EXPECT_EQ(e.Description, "GEN talk");
  // Writing a long directory never overwrites the description either.
  SubboardEntry longdir = Entry("GEN");
  longdir.Directory = std::string(60, 'D');
  EncodeSubboardRecord(longdir, r);
  EXPECT_EQ(DecodeSubboardRecord(r).Description, "GEN talk");
  // The 60 characters are cut to the 40 the field holds.
  EXPECT_EQ(DecodeSubboardRecord(r).Directory, std::string(40, 'D'));
}

TEST(SubboardListTest, FindPrefersExactThenFirstPrefixThenContains) {
  TempDir dir;
  UseDataDirectory(dir);
  WriteSubboards(dir, {Entry("GENERAL"), Entry("GEN"), Entry("GAMES"), Entry("gen2")});
  LoadSubboardList();
  // The search is case-sensitive and runs in name order. GE begins both GEN and GENERAL, and GEN
  // comes first; AME begins nothing but lies inside GAMES; the empty query begins every name, so
  // it gives GAMES, the first. Lower-case gen skips GEN and finds gen2, and GENERALS is longer
  // than any name it could match.
  const struct {
    const char* Query;
    const char* Expected;  // nullptr: none
  } cases[] = {
      {"GEN", "GEN"}, {"GE", "GEN"},   {"AME", "GAMES"},    {"X", nullptr},
      {"", "GAMES"},  {"gen", "gen2"}, {"ERAL", "GENERAL"}, {"GENERALS", nullptr},
  };
  for (const auto& c : cases) {
    const SubboardEntry* e = FindSubboard(c.Query);
    if (c.Expected == nullptr) {
      EXPECT_EQ(e, nullptr) << c.Query;
    } else {
      ASSERT_NE(e, nullptr) << c.Query;
      EXPECT_EQ(e->Name, c.Expected) << c.Query;
    }
  }
}

TEST(SubboardListTest, AccessAndPostingTests) {
  SubboardEntry e = Entry("GEN", 10, WithFlag(0, 3));
  e.postFlags = WithFlag(0, 4);
  // The entry asks for level 10, flag 3 to read and flag 4 to post. Level 50 without flag 3 fails
  // and so does level 9 with it, so level and flag are both needed. Flag 4 alone allows posting
  // without access, as the two tests are independent. From level 254 up no flags are needed, while
  // 253 without flags is refused.
  const struct {
    uint16_t Level;
    FlagSet Flags;
    bool Access;
    bool Post;
  } cases[] = {
      {50, WithFlag(0, 1), false, false},
      {10, WithFlag(WithFlag(0, 1), 3), true, false},
      {9, WithFlag(0, 3), false, false},
      {10, WithFlag(0, 4), false, true},
      {254, 0, true, true},
      {255, 0, true, true},
      {253, 0, false, false},
  };
  for (const auto& c : cases) {
    const AccessRights rights{c.Flags, c.Level};
    EXPECT_EQ(CanAccessSubboard(&e, rights), c.Access) << c.Level << " " << c.Flags;
    EXPECT_EQ(CanPostSubboard(&e, rights), c.Post) << c.Level << " " << c.Flags;
  }
  // Without an entry the answer is no, even with every flag set and level 255.
  EXPECT_FALSE(CanAccessSubboard(nullptr, AccessRights{~0u, 255}));
  EXPECT_FALSE(CanPostSubboard(nullptr, AccessRights{~0u, 255}));
}

}  // namespace
}  // namespace owlgate
