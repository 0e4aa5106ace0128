// scripts/check_layers.sh run on a copy of the sources: the tree as it is
// passes, and each kind of broken rule planted in the copy fails it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace owlgate::testing {
namespace {

ChildOutcome Run(std::vector<std::string> argv) {
  ChildOptions c;
  c.Argv = std::move(argv);
  c.TimeLimitSeconds = 60;
  return RunChild(c);
}

// src/, CMakeLists.txt and the check itself, copied into `dir`.
void CopySources(const TempDir& dir) {
  const std::string source = OWLGATE_SOURCE_DIR;
  ASSERT_EQ(Run({"/bin/mkdir", dir.File("scripts")}).ExitCode, 0);
  for (const char* part : {"src", "CMakeLists.txt", "scripts/check_layers.sh"}) {
    const ChildOutcome o = Run({"/bin/cp", "-r", source + "/" + part, dir.File(part)});
    ASSERT_EQ(o.ExitCode, 0) << o.Err;
  }
}

ChildOutcome Check(const TempDir& dir) {
  return Run({"/bin/bash", dir.File("scripts/check_layers.sh"), dir.path()});
}

TEST(CheckLayersTest, TheSourcesAsTheyArePass) {
  TempDir dir;
  CopySources(dir);
  const ChildOutcome o = Check(dir);
  EXPECT_EQ(o.ExitCode, 0) << o.Out << o.Err;
  EXPECT_EQ(o.Out, "check_layers: includes follow the layers\n");
}

// A source file needs a header of its own name; the programs' folders
// (tools, app) are exempt.
TEST(CheckLayersTest, ASourceWithoutItsHeaderFails) {
  TempDir dir;
  CopySources(dir);
  ASSERT_TRUE(WriteFileBytes(dir.File("src/tools/bbs/extra_command.cpp"), "\n"));
  ASSERT_TRUE(WriteFileBytes(dir.File("src/app/extra_main.cpp"), "\n"));
  ChildOutcome o = Check(dir);
  EXPECT_EQ(o.ExitCode, 0) << o.Out;

  ASSERT_TRUE(WriteFileBytes(dir.File("src/download/orphan.cpp"), "\n"));
  o = Check(dir);
  EXPECT_EQ(o.ExitCode, 1) << o.Out;
  EXPECT_NE(o.Out.find("src/download/orphan.cpp: no header src/download/orphan.h of the same name"),
            std::string::npos)
      << o.Out;
  EXPECT_NE(o.Out.find("check_layers: 1 broken include rule(s)\n"), std::string::npos) << o.Out;

  ASSERT_TRUE(WriteFileBytes(dir.File("src/download/orphan.h"), "\n"));
  o = Check(dir);
  EXPECT_EQ(o.ExitCode, 0) << o.Out;
}

struct BrokenRule {
  const char* Name;
  const char* File;  // under the copy
  const char* Find;  // text replaced in the file ("" appends `replace`)
  const char* Replace;
  const char* Expected;  // a line the check prints
  int Broken;            // rules it counts as broken
};

void PrintTo(const BrokenRule& rule, std::ostream* os) { *os << rule.Name; }

class CheckLayersBrokenTest : public ::testing::TestWithParam<BrokenRule> {};

TEST_P(CheckLayersBrokenTest, IsNamedAndFails) {
  const BrokenRule& rule = GetParam();
  TempDir dir;
  CopySources(dir);
  const std::string path = dir.File(rule.File);
  std::string text = ReadFileBytes(path);
  ASSERT_FALSE(text.empty()) << path;
  if (*rule.Find == '\0') {
    text += rule.Replace;
  } else {
    const size_t at = text.find(rule.Find);
    ASSERT_NE(at, std::string::npos) << rule.Find;
    text.replace(at, std::string(rule.Find).size(), rule.Replace);
  }
  ASSERT_TRUE(WriteFileBytes(path, text));

  const ChildOutcome o = Check(dir);
  EXPECT_EQ(o.ExitCode, 1) << o.Out;
  EXPECT_NE(o.Out.find(rule.Expected), std::string::npos) << o.Out;
  EXPECT_NE(
      o.Out.find("check_layers: " + std::to_string(rule.Broken) + " broken include rule(s)\n"),
      std::string::npos)
      << o.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CheckLayersBrokenTest,
    ::testing::Values(
        // The message base reaching up into the menus.
        BrokenRule{"UpwardInclude", "src/bbsdata/dates.cpp", "",
                   "#include \"session/main_menu.h\"\n",
                   "bbsdata may not include session (\"session/main_menu.h\")", 2},
        // Upload and download are siblings: neither includes the other.
        BrokenRule{"SiblingInclude", "src/upload/qwk_import.cpp", "",
                   "#include \"download/scan.h\"\n",
                   "upload may not include download (\"download/scan.h\")", 2},
        BrokenRule{"PosixHeaderOutsidePlatform", "src/download/scan.cpp", "",
                   "#include <unistd.h>\n", "<unistd.h> is not a C++ standard header", 1},
        // DEPS that name a library the folder never includes.
        BrokenRule{"DepsNotIncluded", "CMakeLists.txt",
                   "owlgate_subsystem(packet packet DEPS owlgate_common)",
                   "owlgate_subsystem(packet packet DEPS owlgate_common owlgate_platform)",
                   "owlgate_packet DEPS name [common platform] but src/packet includes [common]",
                   1},
        // An include the folder's DEPS do not name (same rank order kept).
        BrokenRule{
            "IncludeNotInDeps", "src/packet/qwk_block.cpp", "", "#include \"platform/clock.h\"\n",
            "owlgate_packet DEPS name [common] but src/packet includes [common platform]", 1}),
    [](const ::testing::TestParamInfo<BrokenRule>& info) { return info.param.Name; });

}  // namespace
}  // namespace owlgate::testing
