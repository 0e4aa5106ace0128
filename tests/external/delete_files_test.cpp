/*
 * Runs DeleteFiles and EmptyDirectory on real temporary directories and checks both what is gone
 * and what is left. DeleteFiles takes a directory and a DOS mask and removes matching files and
 * links, leaving subdirectories alone; EmptyDirectory clears a whole tree but keeps its top
 * directory. Links lead to a second directory outside the first, whose contents are read back
 * afterwards to show that no deletion went through a link.
 */
#include "external/delete_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::PathExists;
using testing::ReadFileBytes;
using testing::ScopedChdir;
using testing::TempDir;
using testing::WriteFileBytes;

// Uses lstat, which looks at the link itself. With stat, a link to a missing target would look
// absent, and the check on DANGLE.REP would pass even if the link were still there.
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
  // The directory SUB.REP fits the mask by name, yet neither it nor the file inside may go.
  ASSERT_TRUE(WriteFileBytes(dir.File("SUB.REP/INNER.REP"), "i"));
  ASSERT_TRUE(WriteFileBytes(dir.File("RO.REP"), "r"));
  // On POSIX, removing a name needs write permission on the directory, not on the file, so mode
  // 0444 must not save this one.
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
  // A mask without a match and a directory that does not exist both have to return normally and
  // leave the current directory's files alone.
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
  // To the host a backslash is an ordinary character, so this is one file beside the directory
  // SUB. Read as a DOS path, its name would lead to SUB/X and delete the wrong file.
  ASSERT_TRUE(WriteFileBytes(dir.File("SUB\\X"), "z"));
  DeleteFiles(dir.path() + "\\", "*.*");
  EXPECT_FALSE(PathExists(dir.File("MESSAGES.DAT")));
  EXPECT_FALSE(PathExists(dir.File("CONTROL")));
  EXPECT_FALSE(PathExists(dir.File("SUB\\X")));
  EXPECT_EQ(ReadFileBytes(dir.File("SUB/X")), "keep");
}

// Nodes that clean one directory at once: each finds files the others then
// delete before it does. A file gone by then counts as deleted.
TEST(DeleteFilesTest, AFileAnotherProcessRemovedFirstIsNoError) {
  TempDir dir;
  // How the four processes interleave differs from run to run, so the race is tried three times
  // with 1500 files each.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1500; ++i)
      ASSERT_TRUE(WriteFileBytes(dir.File("F" + std::to_string(i) + ".DAT"), "x"));
    std::vector<pid_t> cleaners;
    for (int c = 0; c < 4; ++c) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // The child has to leave through _exit: returning would run the rest of the test and the
        // destructor of dir in a second process.
        DeleteFiles(dir.path() + "/", "*.*");
        ::_exit(0);
      }
      cleaners.push_back(pid);
    }
    for (pid_t pid : cleaners) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // A child ended by a signal fails WIFEXITED, so a crash is told apart from a normal end with
      // status 0.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(EmptyDirectoryTest, RemovesEveryEntryWithoutFollowingALink) {
  TempDir dir;
  TempDir outside;
  ASSERT_TRUE(WriteFileBytes(outside.File("USER.SL2"), "every user"));
  ASSERT_TRUE(WriteFileBytes(outside.File("DATA/GENERAL.MSG"), "a base"));
  const std::string area = dir.File("NODE1");
  ASSERT_TRUE(WriteFileBytes(area + "/MESSAGES.DAT", "x"));
  ASSERT_TRUE(WriteFileBytes(area + "/.HIDDEN", "h"));
  ASSERT_TRUE(WriteFileBytes(area + "/RO", "r"));
  ASSERT_EQ(::chmod((area + "/RO").c_str(), 0444), 0);
  ASSERT_EQ(::symlink(outside.File("USER.SL2").c_str(), (area + "/.LINK").c_str()), 0);
  ASSERT_EQ(::symlink(outside.File("USER.SL2").c_str(), (area + "/USER.SL2").c_str()), 0);
  ASSERT_EQ(::symlink(outside.File("DATA").c_str(), (area + "/.DIRLINK").c_str()), 0);
  ASSERT_EQ(::symlink(outside.File("GONE").c_str(), (area + "/DANGLE").c_str()), 0);
  // Deeper than a descriptor per level (or a path name) would allow, made
  // one level at a time, with a link at the bottom.
  {
    ScopedChdir cd(area);
    // Each pass enters the directory it has just made, so the relative name "d" is enough, and the
    // link and file written after the loop land in the deepest one.
    for (int level = 0; level < 1100; ++level) {
      ASSERT_EQ(::mkdir("d", 0755), 0);
      ASSERT_EQ(::chdir("d"), 0);
    }
    ASSERT_EQ(::symlink(outside.File("DATA").c_str(), ".IN"), 0);
    ASSERT_TRUE(WriteFileBytes("F", "f"));
  }
  // A directory its archive gave no permissions at all.
  ASSERT_TRUE(WriteFileBytes(area + "/.LOCKED/INNER/X", "x"));
  // INNER is locked before its parent: once .LOCKED has mode 0, an ordinary user can no longer
  // reach INNER by path to change it.
  ASSERT_EQ(::chmod((area + "/.LOCKED/INNER").c_str(), 0), 0);
  ASSERT_EQ(::chmod((area + "/.LOCKED").c_str(), 0), 0);

  EmptyDirectory(area + "/");

  EXPECT_TRUE(std::filesystem::is_directory(area));
  EXPECT_TRUE(std::filesystem::is_empty(area));
  EXPECT_EQ(ReadFileBytes(outside.File("USER.SL2")), "every user");
  EXPECT_EQ(ReadFileBytes(outside.File("DATA/GENERAL.MSG")), "a base");

  // A directory that is not there yet is made.
  EmptyDirectory(dir.File("NODE2/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("NODE2")));
}

}  // namespace
}  // namespace owlgate
