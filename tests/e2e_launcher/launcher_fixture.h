// The node launcher (OWLGATE_NODE_BIN) run as a real process on a sample
// BBS laid out as a pool (owlgate-bbs init --nodes N --node-dirs), the
// caller's line a socket pair, and what it leaves in the nodes' CONFIG.SL2.
#ifndef OWLGATE_TESTS_E2E_LAUNCHER_LAUNCHER_FIXTURE_H_
#define OWLGATE_TESTS_E2E_LAUNCHER_LAUNCHER_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/node_probe.h"
#include "support/test_util.h"

namespace owlgate::testing {

// The sample's users by USER.SL2 record.
inline constexpr int kRobinHale = 1;
inline constexpr int kSamIto = 2;
inline constexpr int kAlexMoreno = 3;
inline constexpr int kLeePark = 4;

// The login name of the account the test runs as.
std::string AccountOfTest();

class LauncherTest : public ::testing::Test {
 public:
  // A fresh sample BBS laid out as a pool of `nodes` (the one before, if
  // any, stays until the test ends).
  void MakePool(int nodes);
  const TempDir& Pool() const { return *pools_.back(); }
  std::string NodeDir(int n) const { return Pool().File("NODE" + std::to_string(n)); }
  std::string NodeConfig(int n) const { return ReadFileBytes(NodeDir(n) + "/CONFIG.SL2"); }
  // A door standing in for owlgate that shows what the launcher handed it:
  // it copies its node's CONFIG.SL2 and its environment into Capture, says
  // "door on <SLBBS>" on the line, and then does what DOOR_MODE says
  // (exitN: exit with N; wait: read one line from the caller; hup: wait
  // until SIGHUP or SIGTERM and exit 3; kill: SIGKILL itself).
  std::string ScriptDoor();
  // The launcher's words for a pool of `first`-`last` with the script door.
  std::vector<std::string> LauncherArgs(const std::string& user, int first, int last,
                                        const std::vector<std::string>& more = {});
  // Starts a launcher with `args` (after the program) and DOOR_MODE=mode.
  bool StartLauncher(BackgroundProcess& p, const std::vector<std::string>& args,
                     const std::string& mode, const std::vector<std::string>& env = {});
  // Runs one to its end: its exit code (-1 if it did not end in 20 s) and
  // what the caller received.
  int RunLauncher(const std::vector<std::string>& args, const std::string& mode,
                  std::string& received, const std::vector<std::string>& env = {});
  std::string Log() const { return ReadFileBytes(Pool().File("OWLGATE.LOG")); }
  std::string Stderr() const { return ReadFileBytes(Capture.File("stderr")); }

  TempDir Capture;

 private:
  std::vector<std::unique_ptr<TempDir>> pools_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_E2E_LAUNCHER_LAUNCHER_FIXTURE_H_
