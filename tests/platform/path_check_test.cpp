/*
 * Checks how CheckPath takes a DOS or host path apart into drive, directory, name and extension,
 * and which flags or error it reports. The answer depends on the current directory and on the
 * OWLGATE_DRIVE_ variables, so the tests set both through scoped objects that hold for one test.
 * Names that should pass go through FlagsOf, which also fails the test on an error; the error
 * table looks at Error and Flags directly.
 */
#include "platform/path_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_ops.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::OnDriveC;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFileBytes;

// The flags of a check that must find no error.
int16_t FlagsOf(const PathCheck& check) {
  // EXPECT and not ASSERT, since an ASSERT macro returns without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(check.Error, 0);
  return check.Flags;
}

class PathCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(root_.File("TOOLS/UNPACK.EXE"), "x"));
    ASSERT_TRUE(WriteFileBytes(root_.File("DOOR/README"), "x"));
  }
  TempDir root_;
  // Clearing both variables keeps drive mappings of the calling environment out of the expected
  // paths; a test that wants a mapping sets its own on top.
  ScopedEnv no_c_{"OWLGATE_DRIVE_C", std::nullopt};
  ScopedEnv no_d_{"OWLGATE_DRIVE_D", std::nullopt};
};

TEST_F(PathCheckTest, ParentReferencesAreMadeCanonical) {
  ScopedChdir cd(root_.File("DOOR"));
  PathParts parts;
  int16_t flags = FlagsOf(CheckPath("..\\TOOLS\\UNPACK.EXE", parts));
  // The flags are compared whole, and kPathDrive is absent: the name gave no drive, although Drive
  // below is still filled in with C:.
  EXPECT_EQ(flags,
            kPathExtension | kPathFileName | kPathDirectory | kPathExists | kPathAttrArchive);
  EXPECT_EQ(parts.Drive, "C:");
  // substr(2) drops the "C:", as Directory holds no drive.
  EXPECT_EQ(parts.Directory, OnDriveC(root_.path()).substr(2) + "\\TOOLS\\");
  EXPECT_EQ(parts.FullPath, OnDriveC(root_.path()) + "\\TOOLS\\UNPACK.EXE");
  EXPECT_EQ(parts.Name, "UNPACK");
  EXPECT_EQ(parts.Extension, ".EXE");

  // "..." is two levels up; a lone "." the directory itself.
  ASSERT_TRUE(WriteFileBytes(root_.File("DOOR/A/B/KEEP"), "x"));
  // Destroyed before cd, so the directory changes unwind in reverse order.
  ScopedChdir deeper(root_.File("DOOR/A/B"));
  EXPECT_GT(FlagsOf(CheckPath("...", parts)), 0);
  EXPECT_EQ(parts.FullPath, OnDriveC(root_.File("DOOR")) + "\\");
  EXPECT_GT(FlagsOf(CheckPath(".", parts)), 0);
  EXPECT_EQ(parts.FullPath, OnDriveC(root_.File("DOOR/A/B")) + "\\");
}

TEST_F(PathCheckTest, NamesAreCutTo8Dot3AndWildcardsAndDirectoriesFlagged) {
  ScopedChdir cd(root_.path());
  PathParts parts;
  int16_t flags = FlagsOf(CheckPath("  LONGFILENAME.EXTRA", parts));
  EXPECT_EQ(flags, kPathExtension | kPathFileName);  // leading blanks skipped
  // The name is cut to 8 characters and the extension to 3 after its dot, so EXTRA becomes .EXT.
  EXPECT_EQ(parts.Name, "LONGFILE");
  EXPECT_EQ(parts.Extension, ".EXT");
  // No directory was given and no such file exists, so there is no backslash after the drive.
  EXPECT_EQ(parts.FullPath, "C:LONGFILE.EXT");

  EXPECT_EQ(FlagsOf(CheckPath("TOOLS\\*.EXE", parts)) & kPathWildcard, kPathWildcard);
  EXPECT_EQ(FlagsOf(CheckPath("UNP?CK", parts)) & kPathWildcard, kPathWildcard);

  // A name that turns out to be a directory moves into the directory part.
  flags = FlagsOf(CheckPath("tools", parts));
  // The mask includes kPathFileName so that the test fails if that flag is left set beside the
  // directory flags.
  EXPECT_EQ(flags & (kPathFileName | kPathDirectory | kPathAttrDirectory),
            kPathDirectory | kPathAttrDirectory);
  EXPECT_EQ(parts.FullPath, OnDriveC(root_.File("TOOLS")) + "\\");

  // ".x" is an empty name with an extension, not a reference.
  flags = FlagsOf(CheckPath(".x", parts));
  EXPECT_EQ(flags & (kPathFileName | kPathExtension), kPathExtension);
}

TEST_F(PathCheckTest, ErrorsThatArise) {
  ScopedChdir cd(root_.path());
  PathParts parts;
  // Name is a std::string because the last row is built at run time: kMaxDirectoryPart letters and
  // then a backslash, which is too long for the directory part.
  struct Case {
    std::string Name;
    int16_t Result;
  } cases[] = {
      {"..X", kPathBadReference},
      {"TOOLS\\..BAD", kPathBadReference},
      {"1:PROG", kPathBadDriveLetter},
      {"Q:PROG", kPathNoDrive},  // no such drive mapped
      {"[:PROG", kPathNoDrive},  // in range, but no drive letter
      {"NOWHERE\\PROG", kPathNoDirectory},
      {std::string(kMaxDirectoryPart, 'd') + "\\P", kPathTooLong},
  };
  for (const Case& c : cases) {
    const PathCheck check = CheckPath(c.Name, parts);
    EXPECT_EQ(check.Error, c.Result) << c.Name.substr(0, 20);
    // An error comes with no flags at all, so a caller cannot mistake a partial result for a
    // finding.
    EXPECT_EQ(check.Flags, 0) << c.Name.substr(0, 20);
    EXPECT_EQ(parts.FullPath, "");
  }
}

TEST_F(PathCheckTest, MappedDrivesAndHostRootedNames) {
  ScopedEnv d("OWLGATE_DRIVE_D", root_.path());
  PathParts parts;
  EXPECT_GT(FlagsOf(CheckPath("d:\\tools\\unpack.exe", parts)) & kPathExists, 0);
  // The drive letter and directory come back in upper case, while the file name keeps the case it
  // was given in.
  EXPECT_EQ(parts.FullPath, "D:\\TOOLS\\unpack.exe");
  // ".." never climbs above a drive's root.
  EXPECT_GT(FlagsOf(CheckPath("D:\\..\\..\\TOOLS\\", parts)), 0);
  EXPECT_EQ(parts.FullPath, "D:\\TOOLS\\");
  // Only a drive: its root, a directory.
  int16_t flags = FlagsOf(CheckPath("D:", parts));
  // "D:" has no backslash, yet it stands for the root, and FullPath gains the one it lacked.
  EXPECT_EQ(flags, kPathDrive | kPathAttrDirectory);
  EXPECT_EQ(parts.FullPath, "D:\\");

  // A host-rooted name outside every drive keeps its host form.
  ScopedEnv c("OWLGATE_DRIVE_C", root_.File("DOOR"));
  flags = FlagsOf(CheckPath(root_.File("TOOLS/UNPACK.EXE"), parts));
  EXPECT_EQ(flags & (kPathExists | kPathDrive), kPathExists);
  EXPECT_EQ(parts.Drive, "");
  // Compares by way of HostPathOf, so what counts is that FullPath leads back to the same host
  // file.
  EXPECT_EQ(HostPathOf(parts.FullPath), root_.File("TOOLS/UNPACK.EXE"));
}

TEST_F(PathCheckTest, NonDirectoryExistsIsFalseForDirectories) {
  ScopedChdir cd(root_.path());
  EXPECT_TRUE(NonDirectoryExists("tools\\unpack.exe"));
  EXPECT_FALSE(NonDirectoryExists("TOOLS"));
  // TOOLS exists but the file in it does not, so false covers a missing file as well as a
  // directory.
  EXPECT_FALSE(NonDirectoryExists("TOOLS\\NONE.EXE"));
}

}  // namespace
}  // namespace owlgate
