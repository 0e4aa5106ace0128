// The real owlgate-bbs post under strace: the system calls it makes on the
// BBS's files, each a round trip to the server when the BBS lives on a
// network file system. A post must stay within a small fixed number,
// whether its minute is a fresh one or one that hundreds of posts share.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr int kPostBudget = 60;

bool StraceRuns() {
  ChildOptions c;
  c.Argv = {"/usr/bin/strace", "-o", "/dev/null", "/bin/true"};
  const ChildOutcome o = RunChild(c);
  return o.Exited && o.ExitCode == 0;
}

// Whether the arguments of a traced call touch `dir`: a descriptor strace
// -y shows open on a file in it, or a path in it (a relative one counts:
// the tool runs in the BBS's directory).
bool Touches(const std::string& call, std::string args, const std::string& dir) {
  for (size_t at = 0; (at = args.find("AT_FDCWD<", at)) != std::string::npos;)
    args.erase(at + 8, args.find('>', at) - (at + 8) + 1);
  if (args.find("<" + dir + "/") != std::string::npos) return true;
  static const char* const kPathCalls[] = {
      "openat",     "open",     "newfstatat", "stat",      "lstat",  "statx", "access",
      "faccessat2", "unlinkat", "unlink",     "renameat2", "rename", "mkdir", "mkdirat"};
  bool path_call = false;
  for (const char* p : kPathCalls) path_call |= call == p;
  if (!path_call) return false;
  const size_t open_quote = args.find('"');
  if (open_quote == std::string::npos) return false;
  const std::string path =
      args.substr(open_quote + 1, args.find('"', open_quote + 1) - open_quote - 1);
  if (path.empty()) return false;
  return path[0] != '/' || path.compare(0, dir.size() + 1, dir + "/") == 0;
}

// Calls of a trace (strace -f -y) on files in `dir`, by call name.
std::map<std::string, int> CallsOnFilesIn(const std::string& trace, const std::string& dir) {
  std::map<std::string, int> calls;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of("0123456789 ");
    if (start == std::string::npos) continue;
    const size_t paren = line.find('(', start);
    if (paren == std::string::npos) continue;
    const std::string call = line.substr(start, paren - start);
    if (call == "execve" || call == "chdir") continue;
    if (call == "getcwd" || Touches(call, line.substr(paren + 1), dir)) ++calls[call];
  }
  return calls;
}

int Total(const std::map<std::string, int>& calls) {
  int total = 0;
  for (const auto& [name, n] : calls) total += n;
  return total;
}

std::string Describe(const std::map<std::string, int>& calls) {
  std::string out;
  for (const auto& [name, n] : calls) out += " " + name + "=" + std::to_string(n);
  return out;
}

class PostCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StraceRuns())
      GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace refused)";
    ChildOptions init;
    init.Argv = {OWLGATE_BBS_BIN, "init", dir_.path(), "--nodes", "4", "--messages", "1000"};
    const ChildOutcome o = RunChild(init);
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
  }
  // One post at 10:00; under strace when `trace` is given.
  ChildOutcome Post(const std::string& trace = "") {
    ChildOptions c;
    if (!trace.empty()) c.Argv = {"/usr/bin/strace", "-f", "-y", "-o", trace};
    for (const char* word :
         {OWLGATE_BBS_BIN, "post", ".", "GENERAL", "--from", "Robin Hale", "--subject", "Counted"})
      c.Argv.emplace_back(word);
    c.Cwd = dir_.path();
    c.StdinBytes = "One line of text\n";
    c.EnvAdd = {"OWLGATE_NOW=2026-12-22T10:00:00"};
    // The sanitizers' leak check cannot run under a tracer (the test
    // build's only).
    if (!trace.empty()) c.EnvAdd.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    c.TimeLimitSeconds = 60;
    return RunChild(c);
  }
  TempDir dir_;
  TempDir traces_;
};

TEST_F(PostCallsTest, APostCostsAFewDozenCallsOnTheBbsFiles) {
  const std::string trace = traces_.File("post.trace");
  // The first post of its minute, then one after 150 others in that
  // minute (separate processes: nothing carries the taken keys over).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "a fresh minute" : "after 150 posts in the minute");
    const ChildOutcome o = Post(trace);
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
    ASSERT_NE(o.Out.find("Saved message"), std::string::npos) << o.Out;
    const std::map<std::string, int> calls = CallsOnFilesIn(trace, dir_.path());
    // It locked and wrote the base, so the trace is the post's.
    EXPECT_GE(calls.count("fcntl") ? calls.at("fcntl") : 0, 8) << Describe(calls);
    EXPECT_GE(calls.count("pwrite64") ? calls.at("pwrite64") : 0, 12) << Describe(calls);
    EXPECT_LE(Total(calls), kPostBudget) << Describe(calls);
    if (round == 0) {
      for (int i = 0; i < 150; ++i) ASSERT_EQ(Post().ExitCode, 0);
    }
  }
}

}  // namespace
}  // namespace owlgate::testing
