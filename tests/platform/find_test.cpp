/*
 * Checks DOS wildcard matching by itself, then directory searches that use it. FindFiles takes a
 * path ending in a mask plus a set of attribute bits, fills a vector and returns a DOS code. The
 * fixture lays out plain, hidden, read-only, directory and symlink entries, so the tests can tell
 * which are reported, in what order and with which attributes.
 */
#include "platform/find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

TEST(DosWildcardTest, MatchesByEightDotThreeRules) {
  // Name and extension are compared as separate fields without regard to case. With seven question
  // marks, MYBBS fills five and the two left over match nothing; with four, the S has no place and
  // the match fails.
  struct {
    const char* Pattern;
    const char* Name;
    bool Match;
  } cases[] = {
      {"*.*", "MYBBS.QWK", true},
      {"*.*", "README", true},  // *.* also matches names without a dot
      {"*.QWK", "mybbs.qwk", true},
      {"*.QWK", "MYBBS.QWKX", false},
      {"*.REP", "MYBBS.QWK", false},
      {"MYBBS.*", "mybbs", true},
      {"?????.QWK", "MYBBS.QWK", true},
      {"????.QWK", "MYBBS.QWK", false},
      {"???????.QWK", "MYBBS.QWK", true},  // trailing ? also matches nothing
      {"M?BBS.Q?K", "MYBBS.QWK", true},
      {"*", "README", true},
      {"*", "MYBBS.QWK", false},  // no dot in the mask: no extension
      {"SZ", "sz", true},
      {"SZ", "sz.exe", false},
      {"A*X.DAT", "ABC.DAT", true},  // DOS ignores what follows * in a field
      {"*.DAT", "A.TAR.DAT", true},  // long host names split at the last dot
      {"CONTROL.DAT", "control.dat", true},
      {"CONTROL.DAT", "CONTROL.DA", false},
      {"*.*", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosWildcard(c.Pattern, c.Name), c.Match) << c.Pattern << " vs " << c.Name;
  }
}

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir_.File("b.rep"), "12345"));
    ASSERT_TRUE(WriteFileBytes(dir_.File("A.QWK"), "1"));
    ASSERT_TRUE(WriteFileBytes(dir_.File(".hidden"), ""));
    ASSERT_TRUE(WriteFileBytes(dir_.File("RO.TXT"), ""));
    ASSERT_EQ(chmod(dir_.File("RO.TXT").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir_.File("SUBDIR").c_str(), 0755), 0);
    // The target is relative, so it is looked up in the directory that holds the link.
    ASSERT_EQ(symlink("A.QWK", dir_.File("LINK.QWK").c_str()), 0);
    // Points at nothing. The searches below must leave it out, even though its name fits the mask.
    ASSERT_EQ(symlink("NOWHERE", dir_.File("DANGLE.QWK").c_str()), 0);
  }
  std::vector<std::string> Names(const std::vector<FoundFile>& found) {
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.Name);
    return names;
  }
  TempDir dir_;
};

TEST_F(FindFilesTest, NormalSearchReportsFilesWithAttributesSorted) {
  std::vector<FoundFile> found;
  ASSERT_EQ(FindFiles(dir_.path() + "\\*.*", 0, found), kDosOk);
  // Names are in byte order, so upper case comes before lower case and b.rep is last. The hidden
  // file and the directory are missing because the attribute argument is 0.
  ASSERT_EQ(Names(found), (std::vector<std::string>{"A.QWK", "LINK.QWK", "RO.TXT", "b.rep"}));
  EXPECT_EQ(found[0].Attributes, kAttrArchive);
  EXPECT_EQ(found[0].HostPath, dir_.File("A.QWK"));
  EXPECT_FALSE(found[0].IsSymlink);
  EXPECT_TRUE(found[1].IsSymlink);
  EXPECT_EQ(found[2].Attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(found[3].Size, 5);
}

TEST_F(FindFilesTest, DirectoriesAndHiddenEntriesOnlyWhenAskedFor) {
  std::vector<FoundFile> found;
  // The attribute bits add to the normal files and don't filter them: the plain files are still
  // listed beside .hidden and SUBDIR.
  ASSERT_EQ(FindFiles(dir_.path() + "/*.*", kAttrDirectory | kAttrHidden, found), kDosOk);
  EXPECT_EQ(Names(found), (std::vector<std::string>{".hidden", "A.QWK", "LINK.QWK", "RO.TXT",
                                                    "SUBDIR", "b.rep"}));
  EXPECT_EQ(found[0].Attributes, kAttrArchive | kAttrHidden);
  // A directory carries its own bit without the archive bit that files have.
  EXPECT_EQ(found[4].Attributes, kAttrDirectory);
}

TEST_F(FindFilesTest, MaskSelectsAndMissingThingsAreReported) {
  std::vector<FoundFile> found;
  ASSERT_EQ(FindFiles(dir_.path() + "\\B.REP", 0, found), kDosOk);
  EXPECT_EQ(Names(found), std::vector<std::string>{"b.rep"});
  EXPECT_EQ(FindFiles(dir_.path() + "\\*.ZIP", 0, found), kDosFileNotFound);
  // The vector still held b.rep from the search before, so a failed search has to empty it.
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(FindFiles(dir_.path() + "\\NODIR\\*.*", 0, found), kDosPathNotFound);
}

}  // namespace
}  // namespace owlgate::platform
