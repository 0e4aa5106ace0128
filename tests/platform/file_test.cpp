/*
 * Runs the DOS file layer against real files on the host and checks the DOS error code that comes
 * back from each step. The file tests share a fixture that makes a temporary directory the current
 * one, so a bare DOS name such as "control.dat" lands there. Results are then looked up by host
 * path through dir_.File, which shows the exact spelling a name got on disk. The errno table
 * stands apart and needs no files.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::PathExists;
using owlgate::testing::ReadFileBytes;
using owlgate::testing::ScopedChdir;
using owlgate::testing::TempDir;
using owlgate::testing::WriteFileBytes;

TEST(DosErrorTest, ErrnoMapsToTheDosCodesTheDataLayersTest) {
  struct {
    int Err;
    int Dos;
  } cases[] = {
      {0, 0},        {ENOENT, 2},   {ENOTDIR, 3}, {EMFILE, 4},       {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},    {EROFS, 5},   {EBADF, 6},        {ENOLCK, 36},
      {ENOSPC, 101}, {EDQUOT, 101}, {EIO, 5},     {ENAMETOOLONG, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.Err), c.Dos) << c.Err;
  // A real I/O error must never read as a sharing conflict, which is retried.
  EXPECT_NE(DosErrorFromErrno(EIO), kDosLockViolation);
}

class DosFileTest : public ::testing::Test {
 protected:
  // The order matters: cd_ is built from dir_.path(), and members are destroyed in reverse, so cd_
  // goes before the directory it points into.
  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
};

TEST_F(DosFileTest, CreateWriteReadSeekAndShortRead) {
  DosFile f;
  ASSERT_EQ(f.Create("control.dat"), kDosOk);
  EXPECT_TRUE(PathExists(dir_.File("CONTROL.DAT")));
  EXPECT_FALSE(PathExists(dir_.File("control.dat")));
  ASSERT_EQ(f.Write("HELLO WORLD", 11), kDosOk);
  EXPECT_EQ(f.Tell(), 11);
  ASSERT_EQ(f.Seek(6), kDosOk);
  char buf[16] = {};
  ASSERT_EQ(f.Read(buf, 5), kDosOk);
  EXPECT_EQ(std::string(buf, 5), "WORLD");
  // Offset 8 of 11 leaves "RLD", so a read of 10 gives 3 bytes and the past-end code. The 99 in
  // got makes an untouched count show up.
  ASSERT_EQ(f.Seek(8), kDosOk);
  size_t got = 99;
  EXPECT_EQ(f.Read(buf, 10, &got), kDosReadPastEnd);
  EXPECT_EQ(got, 3u);
  int64_t size = 0;
  ASSERT_EQ(f.Size(size), kDosOk);
  EXPECT_EQ(size, 11);
  ASSERT_EQ(f.Truncate(5), kDosOk);
  ASSERT_EQ(f.Size(size), kDosOk);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(f.Commit(), kDosOk);
  f.Close();
  EXPECT_EQ(ReadFileBytes(dir_.File("CONTROL.DAT")), "HELLO");
  EXPECT_EQ(f.Read(buf, 1), kDosInvalidHandle);
}

TEST_F(DosFileTest, OpenFailuresTellMissingFileFromMissingPath) {
  // With SUB in place only the last part of SUB\NONE.DAT is missing (file not found), while
  // NODIR\NONE.DAT fails on the way there (path not found).
  ASSERT_EQ(mkdir(dir_.File("SUB").c_str(), 0755), 0);
  DosFile f;
  EXPECT_EQ(f.Open("SUB\\NONE.DAT"), kDosFileNotFound);
  EXPECT_EQ(f.Open("NODIR\\NONE.DAT"), kDosPathNotFound);
  EXPECT_EQ(f.Open("SUB"), kDosAccessDenied);  // a directory is no file
  EXPECT_EQ(f.Open("Z:\\X"), kDosInvalidDrive);
  EXPECT_FALSE(f.is_open());
  ASSERT_TRUE(WriteFileBytes(dir_.File("Mixed.Dat"), "abc"));
  // Lookup ignores case, and host_path must report the spelling found on disk, not the one asked
  // for.
  ASSERT_EQ(f.Open("MIXED.DAT"), kDosOk);
  EXPECT_EQ(f.host_path(), dir_.File("Mixed.Dat"));
}

TEST_F(DosFileTest, HandlesAreCloseOnExec) {
  DosFile f;
  ASSERT_EQ(f.Create("X.DAT"), kDosOk);
  // Without this flag a program started by exec would inherit the open file.
  EXPECT_NE(fcntl(f.fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(DosFileTest, CopyIsByteExactAndRefusesToCopyOntoItself) {
  std::string data;
  // As 7 is odd, the low byte runs through all 256 values, NUL and line ends included. 200000 is
  // no multiple of 256, so a copy in larger power-of-two blocks ends on a partial one.
  for (int i = 0; i < 200000; ++i) data.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(WriteFileBytes(dir_.File("reader.txt"), data));
  ASSERT_EQ(CopyFile("READER.TXT", "NODIR\\copy.txt"), kDosPathNotFound);
  ASSERT_EQ(CopyFile("READER.TXT", "copy.txt"), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir_.File("COPY.TXT")), data);
  // Both spellings name one file. Opening it for output first would empty the source, hence the
  // content check that follows.
  EXPECT_EQ(CopyFile("reader.txt", "READER.TXT"), kDosAccessDenied);
  EXPECT_EQ(ReadFileBytes(dir_.File("reader.txt")), data);
  EXPECT_EQ(CopyFile("NONE.TXT", "X.TXT"), kDosFileNotFound);
}

TEST_F(DosFileTest, RenameUpperCasesAndNeverReplaces) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("mybbs.rep"), "reply"));
  ASSERT_TRUE(WriteFileBytes(dir_.File("OTHER.REP"), "other"));
  ASSERT_EQ(RenameToUpperCase("MyBbs.Rep"), kDosOk);
  EXPECT_TRUE(PathExists(dir_.File("MYBBS.REP")));
  EXPECT_FALSE(PathExists(dir_.File("mybbs.rep")));
  // Plain POSIX rename would silently replace OTHER.REP; here the target must survive.
  EXPECT_EQ(RenameFile("MYBBS.REP", "other.rep"), kDosAccessDenied);
  EXPECT_EQ(ReadFileBytes(dir_.File("OTHER.REP")), "other");
  ASSERT_EQ(RenameFile("mybbs.rep", "new.rep"), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir_.File("NEW.REP")), "reply");
  EXPECT_EQ(RenameFile("none.rep", "x.rep"), kDosFileNotFound);
}

TEST_F(DosFileTest, DeleteRemovesFilesAndLinksButNeverALinkTarget) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("target.txt"), "keep"));
  ASSERT_EQ(symlink(dir_.File("target.txt").c_str(), dir_.File("LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.File("SUB").c_str(), 0755), 0);
  EXPECT_EQ(DeleteFile("link.txt"), kDosOk);
  EXPECT_FALSE(PathExists(dir_.File("LINK.TXT")));
  EXPECT_EQ(ReadFileBytes(dir_.File("target.txt")), "keep");
  EXPECT_EQ(DeleteFile("SUB"), kDosAccessDenied);
  EXPECT_TRUE(DirectoryExists("sub"));
  EXPECT_EQ(DeleteFile("TARGET.TXT"), kDosOk);
  EXPECT_FALSE(FileExists("target.txt"));
  EXPECT_EQ(DeleteFile("TARGET.TXT"), kDosFileNotFound);
}

TEST_F(DosFileTest, WholeFileHelpers) {
  ASSERT_EQ(MakeDirectory("work"), kDosOk);
  EXPECT_TRUE(PathExists(dir_.File("WORK")));
  EXPECT_EQ(MakeDirectory("WORK"), kDosAccessDenied);
  // The explicit length 3 keeps the NUL and the y; a plain literal would end after x.
  ASSERT_EQ(WriteWholeFile("work\\a.txt", std::string("x\0y", 3)), kDosOk);
  std::string back;
  ASSERT_EQ(ReadWholeFile("WORK\\A.TXT", back), kDosOk);
  EXPECT_EQ(back, std::string("x\0y", 3));
  // The first append creates the file, and the second must find it under other casing.
  ASSERT_EQ(AppendToFile("owlgate.log", "one\r\n"), kDosOk);
  ASSERT_EQ(AppendToFile("OWLGATE.LOG", "two\r\n"), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir_.File("OWLGATE.LOG")), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadWholeFile("NONE", back), kDosFileNotFound);
}

}  // namespace
}  // namespace owlgate::platform
