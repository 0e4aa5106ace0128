#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "external/command_line.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::PathExists;
using testing::ReadFileBytes;
using testing::ScopedChdir;
using testing::TempDir;
using testing::WriteFileBytes;

bool LinkExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(DeleteFilesTest, RemovesMatchingFilesAndLinksButNeverWhatALinkPointsTo) {
  TempDir dir;
  TempDir outside;
  ASSERT_TRUE(WriteFileBytes(dir.File("A.REP"), "a"));
  ASSERT_TRUE(WriteFileBytes(dir.File("b.rep"), "b"));
  ASSERT_TRUE(WriteFileBytes(dir.File("KEEP.MSG"), "m"));
  ASSERT_TRUE(WriteFileBytes(dir.File(".HIDDEN.REP"), "h"));
  ASSERT_TRUE(WriteFileBytes(dir.File("SUB.REP/INNER.REP"), "i"));
  ASSERT_TRUE(WriteFileBytes(dir.File("RO.REP"), "r"));
  ASSERT_EQ(::chmod(dir.File("RO.REP").c_str(), 0444), 0);
  ASSERT_TRUE(WriteFileBytes(outside.File("TARGET.REP"), "precious"));
  ASSERT_EQ(::symlink(outside.File("TARGET.REP").c_str(), dir.File("LINK.REP").c_str()), 0);
  ASSERT_EQ(::symlink(outside.File("NOT-YET").c_str(), dir.File("DANGLE.REP").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), dir.File("DIRLINK.REP").c_str()), 0);

  DeleteFiles(dir.path() + "\\", "*.REP");

  for (const char* gone : {"A.REP", "b.rep", "RO.REP", "LINK.REP", "DANGLE.REP", "DIRLINK.REP"}) {
    EXPECT_FALSE(LinkExists(dir.File(gone))) << gone;
  }
  EXPECT_TRUE(PathExists(dir.File("KEEP.MSG")));
  EXPECT_TRUE(PathExists(dir.File(".HIDDEN.REP")));
  EXPECT_TRUE(PathExists(dir.File("SUB.REP/INNER.REP")));
  EXPECT_EQ(ReadFileBytes(outside.File("TARGET.REP")), "precious");
}

TEST(DeleteFilesTest, EmptyDirectoryMeansTheCurrentOneAndNoMatchIsQuiet) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("MINE.REP"), "1"));
  ASSERT_TRUE(WriteFileBytes(dir.File("OTHER.REP"), "2"));
  ASSERT_TRUE(WriteFileBytes(dir.File("MINE.QWK"), "3"));
  ScopedChdir cd(dir.path());

  DeleteFiles("", "*.REP");
  EXPECT_FALSE(PathExists(dir.File("MINE.REP")));
  EXPECT_FALSE(PathExists(dir.File("OTHER.REP")));
  EXPECT_TRUE(PathExists(dir.File("MINE.QWK")));

  DeleteFiles("", "*.NEW");
  DeleteFiles(dir.path() + "\\NO-SUCH-DIR\\", "*.*");
  EXPECT_TRUE(PathExists(dir.File("MINE.QWK")));
}

TEST(DeleteFilesTest, StarDotStarEmptiesTheDirectoryIncludingNamesWithoutDot) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("MESSAGES.DAT"), "x"));
  ASSERT_TRUE(WriteFileBytes(dir.File("CONTROL"), "y"));
  // A host name with a backslash must go by its host path, not be read
  // again as a DOS path into a subdirectory.
  ASSERT_TRUE(WriteFileBytes(dir.File("SUB/X"), "keep"));
  ASSERT_TRUE(WriteFileBytes(dir.File("SUB\\X"), "z"));
  DeleteFiles(dir.path() + "\\", "*.*");
  EXPECT_FALSE(PathExists(dir.File("MESSAGES.DAT")));
  EXPECT_FALSE(PathExists(dir.File("CONTROL")));
  EXPECT_FALSE(PathExists(dir.File("SUB\\X")));
  EXPECT_EQ(ReadFileBytes(dir.File("SUB/X")), "keep");
}

}  // namespace
}  // namespace owlgate
