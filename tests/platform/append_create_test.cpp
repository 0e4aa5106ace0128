// AppendToFile on a file that does not exist yet: it is made beside its
// name and linked into place, so several processes making it at once all
// append to the one file, and nothing of the making is left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::ReadFileBytes;
using owlgate::testing::ScopedChdir;
using owlgate::testing::TempDir;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AppendCreateTest, ProcessesMakingTheFileAtOnceAllAppendToIt) {
  constexpr int kWriters = 8;
  constexpr int kLinesEach = 20;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    ScopedChdir cd(dir.path());
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        for (int i = 0; i < kLinesEach; ++i) {
          const std::string line = "writer " + std::to_string(w) + " line " + std::to_string(i);
          if (AppendToFile("OWLGATE.LOG", line + "\r\n") != kDosOk) _exit(1);
        }
        _exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream log(ReadFileBytes(dir.File("OWLGATE.LOG")));
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);) lines.push_back(l);
    std::vector<std::string> expected;
    for (int w = 0; w < kWriters; ++w)
      for (int i = 0; i < kLinesEach; ++i)
        expected.push_back("writer " + std::to_string(w) + " line " + std::to_string(i) + "\r");
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"OWLGATE.LOG"});
  }
}

TEST(AppendCreateTest, MissingDirectoryAndExistingFile) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  EXPECT_EQ(AppendToFile("NODIR\\OWLGATE.LOG", "x"), kDosPathNotFound);
  EXPECT_TRUE(Entries(dir.path()).empty());
  ASSERT_EQ(AppendToFile("OWLGATE.USR", ""), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir.File("OWLGATE.USR")), "");
  ASSERT_EQ(AppendToFile("OWLGATE.USR", "abc"), kDosOk);
  // An empty append to an existing file leaves it as it is.
  ASSERT_EQ(AppendToFile("OWLGATE.USR", ""), kDosOk);
  EXPECT_EQ(ReadFileBytes(dir.File("OWLGATE.USR")), "abc");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"OWLGATE.USR"});
}

}  // namespace
}  // namespace owlgate::platform
