/*
 * Builds small directory trees and checks which file FindProgram picks, which command processor is
 * taken from COMSPEC, and which directory FindSwapDirectory settles on. FindProgram takes the name
 * by reference and replaces it with the full name of what it found, which HostPathOf then turns
 * into a host path; this is why the tests set the name anew before a further search. The command
 * processor is kept once found, so the fixture and the COMSPEC test call ForgetCommandProcessor
 * wherever a fresh lookup is wanted.
 */
#include "external/program_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/path_check.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

using testing::OnDriveC;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFileBytes;

// The default text has no "#!" line, so without the execute bit such a file is plain data to the
// search.
void MakeFile(const std::string& path, bool executable, const std::string& text = "data") {
  ASSERT_TRUE(WriteFileBytes(path, text));
  ASSERT_EQ(::chmod(path.c_str(), executable ? 0755 : 0644), 0);
}

class ProgramSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetCommandProcessor(); }
  void TearDown() override { ForgetCommandProcessor(); }
  TempDir root_;
  ScopedEnv no_c_{"OWLGATE_DRIVE_C", std::nullopt};
};

TEST_F(ProgramSearchTest, ExtensionOrderAndPathWithEmptyEntries) {
  MakeFile(root_.File("BIN/XFER.EXE"), true);
  // Has no execute bit and is still found below as a batch file, because it is the command
  // processor that reads it.
  MakeFile(root_.File("BIN/XFER.BAT"), false);
  MakeFile(root_.File("EMPTY/README"), false);
  // Semicolons split (DOS form), empty entries are passed over, a missing
  // directory is skipped, and a trailing backslash is not doubled.
  ScopedEnv path("PATH",
                 root_.File("EMPTY") + ";;" + root_.File("NONE") + ";" + root_.File("BIN") + "\\");
  std::string name = "xfer";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kFile);
  EXPECT_EQ(HostPathOf(name), root_.File("BIN/XFER.EXE"));

  // With the .EXE gone the same search falls through to the .BAT, which shows the order of the two
  // extensions.
  ASSERT_EQ(::unlink(root_.File("BIN/XFER.EXE").c_str()), 0);
  name = "xfer";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kBatch);
  EXPECT_EQ(HostPathOf(name), root_.File("BIN/XFER.BAT"));

  name = "xfer.bat";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kBatch);
  name = "xfer.exe";
  // A default FoundProgram has no type and no path error. The wildcard name below is different: it
  // is refused with an error.
  EXPECT_EQ(FindProgram(name), FoundProgram{});  // searched, not found
  name = "*.EXE";
  EXPECT_EQ(FindProgram(name).PathError, kPathBadReference);
}

TEST_F(ProgramSearchTest, ADirectoryGivenMeansNoPathSearch) {
  MakeFile(root_.File("BIN/XFER.COM"), true);
  MakeFile(root_.File("TOOLS/OTHER.EXE"), true);
  ScopedEnv path("PATH", root_.File("BIN"));
  // XFER exists in BIN, which is on the path, but the name carries a directory, so the search must
  // stay in TOOLS and fail.
  std::string name = root_.File("TOOLS") + "\\XFER";
  EXPECT_EQ(FindProgram(name), FoundProgram{});  // searched, not found

  ScopedChdir cd(root_.File("TOOLS"));
  name = "..\\BIN\\XFER";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kFile);
  // The relative name has become a full one on drive C, with the ".." resolved and the extension
  // that was found added.
  EXPECT_EQ(name, OnDriveC(root_.File("BIN")) + "\\XFER.COM");
}

TEST_F(ProgramSearchTest, HostNamesAreFoundWithoutCaseAndWithoutExtension) {
  // A host executable without extension comes before .COM; a plain data
  // file of that name does not count, a "#!" script does.
  MakeFile(root_.File("A/sz"), true);
  // Stands in the same directory as the executable sz and has to lose to it, although the name
  // asked for is "SZ".
  MakeFile(root_.File("A/SZ.COM"), true);
  // Neither executable nor a script, so the search passes over it and goes on to RZ.EXE.
  MakeFile(root_.File("B/rz"), false);
  MakeFile(root_.File("B/RZ.EXE"), true);
  MakeFile(root_.File("C/tool"), false, "#!/bin/sh\nexit 0\n");
  ScopedEnv path("PATH", root_.File("A") + ":" + root_.File("B") + ":" + root_.File("C"));

  std::string name = "SZ";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kFile);
  EXPECT_EQ(HostPathOf(name), root_.File("A/sz"));
  name = "RZ";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kFile);
  EXPECT_EQ(HostPathOf(name), root_.File("B/RZ.EXE"));
  name = "TOOL";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kFile);
  EXPECT_EQ(HostPathOf(name), root_.File("C/tool"));
}

TEST_F(ProgramSearchTest, TheRealTransferProgramIsFoundOnTheHostPath) {
  if (!testing::PathExists("/usr/bin/sz")) GTEST_SKIP() << "lrzsz not installed";
  ScopedEnv path("PATH", "/usr/local/bin:/usr/bin:/bin");
  std::string name = "SZ";
  ASSERT_EQ(FindProgram(name).Type, ProgramType::kFile);
  std::string host = HostPathOf(name);
  // Which of the three it is depends on the host's layout, so each directory of the path is
  // accepted.
  EXPECT_TRUE(host == "/usr/bin/sz" || host == "/usr/local/bin/sz" || host == "/bin/sz") << host;
}

TEST_F(ProgramSearchTest, ABareNameIsNeverTakenFromTheCurrentDirectory) {
  // Uploads land in the current directory: a caller's UNZIP.BAT there must
  // not stand in for the archiver.
  MakeFile(root_.File("UPLOADS/UNZIP.BAT"), true, "#!/bin/sh\necho owned\n");
  MakeFile(root_.File("UPLOADS/unzip"), true, "#!/bin/sh\necho owned\n");
  MakeFile(root_.File("BIN/unzip"), true);
  ScopedChdir cd(root_.File("UPLOADS"));
  ScopedEnv path("PATH", root_.File("BIN"));
  std::string name = "unzip";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kFile);
  EXPECT_EQ(HostPathOf(name), root_.File("BIN/unzip"));
  // The file lies in the current directory, but BIN has no such name, so even the full file name
  // with its extension finds nothing.
  name = "UNZIP.BAT";
  EXPECT_EQ(FindProgram(name), FoundProgram{});  // searched, not found
  // Nor does a directory there of the program's name hide the program.
  ASSERT_TRUE(WriteFileBytes(root_.File("UPLOADS/ZIP/KEEP"), "x"));
  MakeFile(root_.File("BIN/zip"), true);
  name = "zip";
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kFile);
  EXPECT_EQ(HostPathOf(name), root_.File("BIN/zip"));
  // Named explicitly it is found.
  name = ".\\UNZIP.BAT";
  // The leading ".\" counts as a directory given, so the path is not searched and the current
  // directory is used.
  EXPECT_EQ(FindProgram(name).Type, ProgramType::kBatch);
}

TEST_F(ProgramSearchTest, CommandProcessorFromComspecWithParameters) {
  MakeFile(root_.File("DOS/COMMAND.COM"), true);
  {
    ScopedEnv comspec("COMSPEC", "  " + root_.File("DOS/COMMAND.COM") + " /E:1024");
    FindCommandProcessor();
    EXPECT_EQ(KnownCommandProcessor().Path, OnDriveC(root_.File("DOS")) + "\\COMMAND.COM");
    // COMSPEC is split at the blank after the program name, with leading blanks skipped, and the
    // parameters are kept with one blank at their end.
    EXPECT_EQ(KnownCommandProcessor().Parameters, "/E:1024 ");
    // Kept for the run: a changed COMSPEC is not read again.
    ScopedEnv other("COMSPEC", "/bin/sh");
    FindCommandProcessor();
    EXPECT_EQ(KnownCommandProcessor().Parameters, "/E:1024 ");
  }
  // Without this the next block would still see COMMAND.COM from the first one.
  ForgetCommandProcessor();
  {
    // Unset, or naming nothing: the host's shell.
    ScopedEnv comspec("COMSPEC", root_.File("DOS/NONE.COM"));
    FindCommandProcessor();
    EXPECT_EQ(KnownCommandProcessor().HostPath.substr(0, 1), "/");
    // Which shell the host has is left open; the path must just be absolute and contain "sh".
    EXPECT_NE(KnownCommandProcessor().HostPath.find("sh"), std::string::npos);
    EXPECT_EQ(KnownCommandProcessor().Parameters, "");
  }
  ForgetCommandProcessor();
  {
    // A checker error gives no processor at all.
    ScopedEnv comspec("COMSPEC", "1:\\COMMAND.COM");
    FindCommandProcessor();
    EXPECT_EQ(KnownCommandProcessor().Path, "");
    std::string empty;
    // An empty name asks for the command processor itself, so with none known the search reports
    // that as its error.
    EXPECT_EQ(FindProgram(empty).PathError, kNoCommandProcessor);
  }
}

TEST_F(ProgramSearchTest, SwapDirectorySkipsAReadOnlyTmp) {
  ASSERT_TRUE(WriteFileBytes(root_.File("RO/KEEP"), "x"));
  ASSERT_TRUE(WriteFileBytes(root_.File("WORK/KEEP"), "x"));
  ASSERT_TRUE(WriteFileBytes(root_.File("TEMPDIR/KEEP"), "x"));
  ASSERT_EQ(::chmod(root_.File("RO").c_str(), 0555), 0);
  ScopedChdir cd(root_.File("WORK"));
  std::string directory;
  {
    ScopedEnv tmp("TMP", root_.File("RO"));
    ScopedEnv temp("TEMP", std::nullopt);
    // TMP is tried and turned down because it cannot be written, and TEMP is unset, so the current
    // directory WORK is the answer. In the second block TMP is unset and TEMP is taken.
    ASSERT_TRUE(FindSwapDirectory(directory));
    EXPECT_EQ(directory, OnDriveC(root_.File("WORK")) + "\\");
  }
  {
    ScopedEnv tmp("TMP", std::nullopt);
    ScopedEnv temp("TEMP", root_.File("TEMPDIR"));
    ASSERT_TRUE(FindSwapDirectory(directory));
    EXPECT_EQ(directory, OnDriveC(root_.File("TEMPDIR")) + "\\");
  }
  // Removing KEEP needs write permission on RO, so the mode is put back before the fixture's
  // directory is cleaned up.
  ASSERT_EQ(::chmod(root_.File("RO").c_str(), 0755), 0);
}

}  // namespace
}  // namespace owlgate
