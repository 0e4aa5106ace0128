#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/dos_error.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ScopedChdir;
using owlgate::testing::ScopedEnv;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir_.File("Sl/Data/Config.Sl2"), "x"));
    ASSERT_TRUE(WriteFileBytes(dir_.File("mail/mybbs.rep"), "x"));
  }
  TempDir dir_;
  // Members are built in declaration order, so dir_ must stay above this line, which reads its
  // path.
  ScopedEnv drive_c_{"OWLGATE_DRIVE_C", dir_.path()};
  ScopedEnv drive_d_{"OWLGATE_DRIVE_D", std::nullopt};
};

TEST_F(DosPathTest, ResolvesDriveNamesCaseInsensitivelyWithEitherSeparator) {
  const std::string root = dir_.path();
  struct Case {
    const char* Dos;
    std::string Host;
  } cases[] = {
      {"C:\\SL\\DATA\\CONFIG.SL2", root + "/Sl/Data/Config.Sl2"},
      {"c:/sl/data/config.sl2", root + "/Sl/Data/Config.Sl2"},
      {"C:\\sl/DATA\\\\config.SL2", root + "/Sl/Data/Config.Sl2"},
      {"C:\\SL\\DATA\\", root + "/Sl/Data/"},
      {"C:\\MAIL\\MYBBS.REP", root + "/mail/mybbs.rep"},
      // Missing components come out upper-cased, as DOS would create them.
      {"C:\\mail\\new\\control.dat", root + "/mail/NEW/CONTROL.DAT"},
      {"C:\\Sl\\messages.dat", root + "/Sl/MESSAGES.DAT"},
      // ".." stops at the drive's root.
      {"C:\\..\\..\\SL\\DATA", root + "/Sl/Data"},
      {"C:\\SL\\..\\MAIL\\.\\MYBBS.REP", root + "/mail/mybbs.rep"},
  };
  for (const Case& c : cases) {
    std::string host;
    // A failed lookup stops the test here, because the host string compared next would mean
    // nothing.
    ASSERT_EQ(ResolveDosPath(c.Dos, host), kDosOk) << c.Dos;
    EXPECT_EQ(host, c.Host) << c.Dos;
  }
}

TEST_F(DosPathTest, ExactCaseMatchWinsOverOtherSpellings) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("mail/MYBBS.REP"), "upper"));
  std::string host;
  ASSERT_EQ(ResolveDosPath("C:\\MAIL\\MYBBS.REP", host), kDosOk);
  EXPECT_EQ(host, dir_.File("mail/MYBBS.REP"));
  ASSERT_EQ(ResolveDosPath("C:\\MAIL\\mybbs.rep", host), kDosOk);
  // With both spellings on disk, the exact one is found even though it sorts second.
  EXPECT_EQ(host, dir_.File("mail/mybbs.rep"));
  // Neither spelling exactly: the choice is stable (byte order).
  ASSERT_EQ(ResolveDosPath("C:\\MAIL\\MyBbs.Rep", host), kDosOk);
  // 'M' (0x4D) sorts before 'm' (0x6D), so MYBBS.REP is chosen whatever order the directory lists
  // its entries in.
  EXPECT_EQ(host, dir_.File("mail/MYBBS.REP"));
}

TEST_F(DosPathTest, UnmappedDriveIsInvalidAndMappedDriveIsUsed) {
  std::string host;
  EXPECT_EQ(ResolveDosPath("D:\\FILE", host), kDosInvalidDrive);
  EXPECT_EQ(ResolveDosPath("Q:FILE", host), kDosInvalidDrive);
  // The explicit length of 14 keeps the NUL and the five characters after it in the name. Passed
  // as a plain C string, the name would end at "C:\A.MSG" and the embedded NUL would never be
  // tested.
  EXPECT_EQ(ResolveDosPath(std::string_view("C:\\A.MSG\0/../X", 14), host), kDosPathNotFound);
  ScopedEnv d("OWLGATE_DRIVE_D", dir_.File("Sl"));
  // D: was invalid a few calls earlier in this same test, so a mapping has to be looked up at the
  // time of the call and not remembered from the first one.
  ASSERT_EQ(ResolveDosPath("d:\\data\\config.sl2", host), kDosOk);
  EXPECT_EQ(host, dir_.File("Sl/Data/Config.Sl2"));
}

TEST_F(DosPathTest, UnmappedCIsTheHostRoot) {
  ScopedEnv c("OWLGATE_DRIVE_C", std::nullopt);
  std::string host;
  ASSERT_EQ(ResolveDosPath("C:\\TMP", host), kDosOk);
  EXPECT_EQ(host, "/tmp");
}

TEST_F(DosPathTest, HostNativeAndRelativeNames) {
  std::string host;
  ASSERT_EQ(ResolveDosPath(dir_.File("mail/MYBBS.REP"), host), kDosOk);
  // A name that begins with a slash also goes through the case-insensitive match: MYBBS.REP finds
  // the mybbs.rep made in SetUp.
  EXPECT_EQ(host, dir_.File("mail/mybbs.rep"));
  ASSERT_EQ(ResolveDosPath(dir_.path() + "/mail/", host), kDosOk);
  EXPECT_EQ(host, dir_.File("mail/"));
  ScopedChdir cd(dir_.File("Sl"));
  ASSERT_EQ(ResolveDosPath("DATA\\CONFIG.SL2", host), kDosOk);
  EXPECT_EQ(host, dir_.File("Sl/Data/Config.Sl2"));
  // "C:NAME" on the current drive is relative to the current directory.
  ASSERT_EQ(ResolveDosPath("C:data\\config.sl2", host), kDosOk);
  EXPECT_EQ(host, dir_.File("Sl/Data/Config.Sl2"));
  ASSERT_EQ(ResolveDosPath("..\\mail\\mybbs.rep", host), kDosOk);
  EXPECT_EQ(host, dir_.File("mail/mybbs.rep"));
}

// For a directory the operator is told to create: what exists is spelled
// as the host has it, what does not as written (not upper-cased), and a
// relative name is made absolute.
TEST_F(DosPathTest, HostPathAsWrittenKeepsTheSpellingOfWhatIsMissing) {
  const std::string root = dir_.path();
  ScopedChdir cd(root);
  struct Case {
    const char* Dos;
    std::string Host;
  } cases[] = {
      {"packets/", root + "/packets/"},
      {"sl\\data\\work\\", root + "/Sl/Data/work/"},
      {"C:\\Mail\\New\\Node1\\", root + "/mail/New/Node1/"},
      {"C:\\SL\\DATA\\", root + "/Sl/Data/"},
      {"C:\\sl\\..\\Spool", root + "/Spool"},
      {"D:\\WORK\\", "D:\\WORK\\"},  // a drive with no mapping: as written
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPathAsWritten(c.Dos), c.Host) << c.Dos;
    // The door's own resolution still upper-cases what it would create.
    std::string host;
    if (ResolveDosPath(c.Dos, host) == kDosOk) {
      EXPECT_TRUE(EqualsIgnoringCase(host, c.Host)) << c.Dos << ": " << host;
    }
  }
}

TEST_F(DosPathTest, CurrentDriveIsTheDriveHoldingTheCurrentDirectory) {
  ScopedEnv e("OWLGATE_DRIVE_E", dir_.File("Sl"));
  {
    ScopedChdir cd(dir_.File("Sl/Data"));
    EXPECT_EQ(CurrentDrive(), 'E');
    EXPECT_EQ(CurrentDosDirectory(), "E:\\Data\\");
  }
  {
    ScopedChdir cd(dir_.File("mail"));
    EXPECT_EQ(CurrentDrive(), 'C');
    EXPECT_EQ(CurrentDosDirectory(), "C:\\mail\\");
  }
  EXPECT_EQ(HostPathToDos(dir_.File("Sl/Data/Config.Sl2")), "E:\\Data\\Config.Sl2");
  {
    // Outside every mapped drive: the host path serves as the DOS name, and
    // "C:NAME" means C:'s root, not the current directory.
    ScopedChdir cd("/tmp");
    EXPECT_EQ(CurrentDrive(), 'C');
    EXPECT_EQ(CurrentDosDirectory(), "/tmp/");
    std::string host;
    ASSERT_EQ(ResolveDosPath("C:mail", host), kDosOk);
    EXPECT_EQ(host, dir_.File("mail"));
  }
  // The mapped directory itself must keep its backslash, since "C:" alone would mean the current
  // directory on that drive.
  EXPECT_EQ(HostPathToDos(dir_.path()), "C:\\");
}

}  // namespace
}  // namespace owlgate::platform
