// Several nodes appending to one subboard at the same moment: eight real
// processes, locks on (a multi-node system), each saving 200 messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_save.h"
#include "msgbase/message_text.h"
#include "sharedfile/shared_file_lock.h"
#include "support/e2e_packets.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr int kWriters = 8;
constexpr int kEach = 200;

std::string Body(int writer, int i, int line) {
  return "writer " + std::to_string(writer) + " message " + std::to_string(i) + " line " +
         std::to_string(line) +
         std::string(static_cast<size_t>((writer * 31 + i + line) % 90), '.');
}

// Opens the BBS in `dir` the way the door does at start-up.
bool OpenBbs(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) return false;
  InitSharedFileLayer();
  InitSystemConfigLayer();
  InitUserFileLayer();
  InitMessageBaseLayer();
  if (!OpenBbsFiles(kBbsPartConfig | kBbsPartNodes) || !OpenUserFile()) return false;
  LoadSubboardList();
  return true;
}

// One node: opens the BBS like the door and saves its messages. Every
// fourth goes to the sample caller, so the recipient chain is contended too.
int Writer(const std::string& dir, int writer) {
  if (!OpenBbs(dir) || !Multinode()) return 10;
  // TECH stores compressed text: compression runs under the locks as well.
  MessageBase base;
  if (!OpenMessageBase(base, "TECH", kBasePartAll)) return 11;
  for (int i = 0; i < kEach; ++i) {
    MessageHeader h;
    h.From = "Writer " + std::to_string(writer);
    h.To = i % 4 == 0 ? "Robin Hale" : "All";
    h.Subject = std::to_string(writer) + "/" + std::to_string(i);
    h.Year = 26;
    h.Month = 12;
    h.Day = 22;
    h.Hour = 14;
    h.Minute = 30;  // all in one minute: DateKeys collide and must be lowered
    LineList lines;
    for (int l = 0; l < 1 + (i % 5) * 3; ++l) lines.Append(Body(writer, i, l));
    if (SaveMessage(base, lines, h) == 0) return 12;
  }
  CloseMessageBase(base);
  return 0;
}

TEST(ConcurrentSaveTest, EightNodesSavingAtOnceKeepTheBaseWhole) {
  TempDir dir;
  ChildOptions init;
  init.Argv = {OWLGATE_BBS_BIN, "init", dir.path(), "--nodes", "8", "--messages", "0"};
  const ChildOutcome made = RunChild(init);
  ASSERT_EQ(made.ExitCode, 0) << made.Err;

  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(Writer(dir.path(), w));
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  ExpectSampleCheckClean(dir.path());

  ScopedChdir back(".");
  ASSERT_TRUE(OpenBbs(dir.path()));
  MessageBase base;
  ASSERT_TRUE(OpenMessageBase(base, "TECH", kBasePartAll));
  EXPECT_EQ(base.Header.Count, kWriters * kEach);
  EXPECT_EQ(base.Header.HighestNumber, kWriters * kEach);
  std::set<std::string> seen;
  std::set<int32_t> keys;
  for (int32_t n = 1; n <= kWriters * kEach; ++n) {
    MessageHeader h;
    ASSERT_NE(FindMessageHeader(base, HeaderKey::kNumber, n, h), 0) << n;
    keys.insert(h.DateKey);
    int w = 0, i = 0;
    ASSERT_EQ(std::sscanf(h.Subject.c_str(), "%d/%d", &w, &i), 2) << h.Subject;
    EXPECT_EQ(h.From, "Writer " + std::to_string(w));
    EXPECT_TRUE(seen.insert(h.Subject).second) << h.Subject;
    LineList text;
    ReadMessageText(base, h.FirstBlock, text, true);
    ASSERT_EQ(text.Count(), 1 + (i % 5) * 3) << h.Subject;
    for (int l = 0; l < text.Count(); ++l) ASSERT_EQ(text[l], Body(w, i, l)) << h.Subject;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kEach));
  EXPECT_EQ(keys.size(), static_cast<size_t>(kWriters * kEach));
  CloseMessageBase(base);
  CloseUserFile();
  CloseBbsFiles();
  SetMultinode(false);
}

}  // namespace
}  // namespace owlgate::testing
