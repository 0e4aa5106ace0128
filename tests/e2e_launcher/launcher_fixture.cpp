/*
 * Builds throwaway pools of sample nodes and runs the real launcher against them with a shell
 * script as the door. The script leaves its findings as files in the capture directory, numbered
 * by node, and the tests read them there. CAPTURE and DOOR_MODE reach the script through the
 * launcher's environment.
 */
#include "e2e_launcher/launcher_fixture.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bbsdata/system_config.h"
#include "common/bytes.h"
#include "support/door_runner.h"

namespace owlgate::testing {

// Goes by the real user id; an id without a passwd entry gives an empty string.
std::string AccountOfTest() {
  const passwd* pw = getpwuid(getuid());
  return pw != nullptr ? pw->pw_name : "";
}

// Adds a pool and keeps the earlier ones, so a test can call this once per case.
void LauncherTest::MakePool(int nodes) {
  pools_.push_back(std::make_unique<TempDir>());
  ASSERT_TRUE(MakeSampleBbs(Pool().path(), {"--nodes", std::to_string(nodes), "--node-dirs"}));
}

std::string LauncherTest::ScriptDoor() {
  const std::string path = Capture.File("door.sh");
  if (!PathExists(path)) {
    // The pid file comes after the two captures, so its presence means they are done. "exit7"
    // exits with 7. In "hup" the sleep runs in the background, because a shell holds a trap back
    // until its foreground command ends.
    WriteFileBytes(path,
                   "#!/bin/sh\n"
                   "n=${SLBBS##*NODE}\n"
                   "cp \"$SLBBS/CONFIG.SL2\" \"$CAPTURE/during.$n\"\n"
                   "env > \"$CAPTURE/env.$n\"\n"
                   "echo $$ > \"$CAPTURE/pid.$n\"\n"
                   "printf 'door on %s\\r\\n' \"$SLBBS\"\n"
                   "case \"$DOOR_MODE\" in\n"
                   "  exit*) exit \"${DOOR_MODE#exit}\" ;;\n"
                   "  wait) read -r line; exit 0 ;;\n"
                   "  hup) trap 'kill $s; exit 3' HUP TERM; sleep 30 & s=$!; wait $s; exit 9 ;;\n"
                   "  kill) kill -9 $$ ;;\n"
                   "esac\n"
                   "exit 0\n");
    chmod(path.c_str(), 0755);
  }
  return path;
}

std::vector<std::string> LauncherTest::LauncherArgs(const std::string& user, int first, int last,
                                                    const std::vector<std::string>& more) {
  std::vector<std::string> a = {
      "--bbs",  Pool().path(), "--nodes", std::to_string(first) + "-" + std::to_string(last),
      "--user", user,          "--door",  ScriptDoor()};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

bool LauncherTest::StartLauncher(BackgroundProcess& p, const std::vector<std::string>& args,
                                 const std::string& mode, const std::vector<std::string>& env) {
  BackgroundOptions o;
  o.Argv.push_back(OWLGATE_NODE_BIN);
  o.Argv.insert(o.Argv.end(), args.begin(), args.end());
  // Keeps the terminal, locale and ssh session of whoever runs the tests from deciding the
  // results.
  o.EnvRemove = {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "TERM",        "LANG",
                 "LC_ALL",         "LC_CTYPE",   "SLBBS",   "OWLGATE_LINE"};
  o.EnvAdd = {"CAPTURE=" + Capture.path(), "DOOR_MODE=" + mode};
  o.EnvAdd.insert(o.EnvAdd.end(), env.begin(), env.end());
  o.StderrFile = Capture.File("stderr");
  return p.Start(o);
}

// Returns -1 if the launcher does not start or end in time, and 128 plus the signal if it was
// killed.
int LauncherTest::RunLauncher(const std::vector<std::string>& args, const std::string& mode,
                              std::string& received, const std::vector<std::string>& env) {
  BackgroundProcess p;
  if (!StartLauncher(p, args, mode, env)) return -1;
  received = ReadUntil(p.line(), "", 20000);
  if (!p.Wait(20)) return -1;
  return p.exited() ? p.exit_code() : 128 + p.signal();
}

}  // namespace owlgate::testing
