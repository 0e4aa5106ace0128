/*
 * Serves one caller from name lookup to the release of the node, with the Call object holding the
 * node claim and the node's open configuration. Run settles the BBS name, the door directory and
 * the operator's message channel, checks the setup, claims a node and looks the caller up in that
 * node's user file. Only then does it write the caller's fields, run the door as a supervised
 * child and write the idle fields back. The node stays claimed throughout, so the fields are
 * restored before the claim is released. Once the message channel is chosen, failed checks leave
 * through Refuse, which tells operator and caller different things.
 */
#include "launcher/call.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bbsdata/system_config.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "launcher/caller_fields.h"
#include "launcher/caller_lookup.h"
#include "launcher/node_config.h"
#include "launcher/node_pool.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/own_identity.h"
#include "platform/peer_address.h"
#include "platform/process.h"
#include "platform/supervised_child.h"
#include "platform/terminal_mode.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate::launcher {
namespace {

constexpr std::string_view kBusyLine =
    "All offline-mail nodes are busy; please call again in a few minutes.";
constexpr std::string_view kSorryLine =
    "Sorry, the offline mail door cannot run right now. The sysop has been told.";
constexpr std::string_view kProgram = "owlgate-node: ";

// The door cuts SLBBS to this many characters.
constexpr size_t kSlbbsCapacity = kBbsDirectoryCapacity;

// One line to the caller, as the line takes it (CR LF: the terminal may
// be raw).
void TellCaller(std::string_view line) {
  // A string_view need not end in a zero byte or leave room for the line end, so the text is
  // copied before CR LF is added.
  std::string out(line);
  out += "\r\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushed at once, because stdout may be fully buffered when the line is a pipe or socket, and
  // the text would then wait for the launcher's exit.
  std::fflush(stdout);
}

void TellOperator(const std::string& line) {
  platform::OperatorMessage(std::string(kProgram) + line);
}

// An empty path stays empty, so an option that was not given still tests as empty afterwards. When
// the path cannot be made absolute, it comes back as written.
std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

// "<address> port <port>" from SSH_CLIENT ("address port server-port"),
// else the peer of a socket on standard input, else "local".
std::string ClientAddress() {
  std::string ssh;
  if (platform::GetEnv("SSH_CLIENT", ssh) && !ssh.empty()) {
    const size_t blank = ssh.find(' ');
    if (blank == std::string::npos) return ssh + " (ssh)";
    // With "ADDR 50122 22" the two blanks enclose the port and the result is "ADDR port 50122
    // (ssh)". If the second blank is missing, the count passed to substr is huge and is cut at the
    // end of the string, so the rest is taken as the port.
    const size_t next = ssh.find(' ', blank + 1);
    return ssh.substr(0, blank) + " port " + ssh.substr(blank + 1, next - blank - 1) + " (ssh)";
  }
  const std::string peer = platform::PeerAddress(0);
  return peer.empty() ? "local" : peer;
}

// Drops GetEnv's own result, as the callers only ask whether there is text and need not tell an
// unset variable from an empty one.
std::string Env(const char* name) {
  std::string v;
  platform::GetEnv(name, v);
  return v;
}

// The environment the door starts with: the launcher's own, with the line,
// the node and the character set set here.
std::vector<std::string> DoorEnvironment(const std::string& slbbs, bool utf8) {
  std::vector<std::string> env;
  // The loop works on a copy of the environment, so the strings can be moved out and the
  // launcher's own variables stay as they are.
  for (std::string& e : platform::EnvironmentCopy()) {
    const std::string name = e.substr(0, e.find('='));
    // Inherited values of the names set below are left out, since a second entry with the same
    // name would make it unclear which one the door reads. OWLGATE_CONSOLE is dropped and not set
    // again.
    if (name == "SLBBS" || name == "OWLGATE_LINE" || name == "OWLGATE_CHARSET" ||
        name == "OWLGATE_CONSOLE")
      continue;
    env.push_back(std::move(e));
  }
  env.push_back("SLBBS=" + slbbs);
  env.push_back("OWLGATE_LINE=stdio");
  env.push_back(std::string("OWLGATE_CHARSET=") + (utf8 ? "utf-8" : "cp437"));
  return env;
}

// Words the end of the door for the log. A forced kill is tested before the plain signal case, so
// it is reported as the grace period running out. A door that exits with 0 after a passed-on
// signal 1 gives "the door exited with code 0 after signal 1 (hang-up or stop) was passed on".
std::string HowTheDoorEnded(const platform::SupervisedChildEnd& end, int grace_seconds) {
  std::string text;
  if (end.Exited) {
    text = "the door exited with code " + std::to_string(end.ExitCode);
  } else if (end.Killed) {
    text =
        "the door did not end within " + std::to_string(grace_seconds) + " seconds and was killed";
  } else {
    text = "the door was ended by signal " + std::to_string(end.Signal);
  }
  if (end.Forwarded != 0)
    text += " after signal " + std::to_string(end.Forwarded) + " (hang-up or stop) was passed on";
  return text;
}

// Points the operator's messages where the options and the connection
// say (see the --errors help text). False when --errors cannot be opened.
bool ChooseOperatorChannel(const std::string& errors_file) {
  // An explicit --errors file wins over the checks below, so messages go there on an ssh
  // connection too. If it cannot be opened, the complaint still goes to the old standard error,
  // which has not been redirected yet.
  if (!errors_file.empty()) {
    const int fd = platform::OpenForAppend(errors_file.c_str());
    if (fd < 0) {
      TellOperator("--errors " + errors_file + ": cannot open for appending: " +
                   platform::ErrnoText(platform::ErrnoOfLastCall()));
      return false;
    }
    platform::RedirectStandardError(fd);
    return true;
  }
  // Standard error counts as the caller's line when descriptor 2 is the same file as descriptor 0
  // or 1, as on a plain terminal login.
  const bool on_the_line = platform::SameFile(2, 0) || platform::SameFile(2, 1);
  if (on_the_line || !Env("SSH_CONNECTION").empty()) {
    // What ssh carries back on standard error reaches the caller; the
    // operator's texts are not for the caller.
    platform::RedirectStandardError(platform::OpenNullOutput());
  }
  return true;
}

// Keeps only a reference to the options, so they must outlive the object. The exit hook set in Run
// holds a pointer to this object, so it has to be removed before the object goes away.
class Call {
 public:
  explicit Call(const LauncherOptions& o) : o_(o) {}
  int Run();

 private:
  int Refuse(int code, const std::string& operator_line, std::string_view caller_line,
             bool log = true);
  bool ResolveName();
  void RestoreIdle();

  const LauncherOptions& o_;
  std::string name_;  // the BBS name as configured
  std::string door_;  // host path of the door program
  NodeClaim claim_;
  // Declared after claim_ and so destroyed before it, the same order in which Refuse and Run close
  // the one and release the other.
  NodeConfig node_config_;
  bool written_ = false;  // the caller's fields are in CONFIG.SL2
  // Set once the door configuration is loaded; until then Refuse does not write to the log.
  bool log_ready_ = false;
};

// Ends a call that cannot go on and returns the exit code for Run to pass up. The reason goes to
// the operator and the log, the caller gets only the general line. The configuration is closed
// before the claim is released, so the next launcher to get the node does not meet it still open
// here.
int Call::Refuse(int code, const std::string& operator_line, std::string_view caller_line,
                 bool log) {
  TellOperator(operator_line);
  if (log && log_ready_)
    LogNodeLine(static_cast<uint16_t>(claim_.node()), std::string(kProgram) + operator_line);
  TellCaller(caller_line);
  node_config_.Close();
  claim_.Release();
  return code;
}

// Takes the name from the options if one is given and reads the map only otherwise. An empty
// result covers both an account without a line and a line with nothing after its "=".
bool Call::ResolveName() {
  if (!o_.User.empty()) {
    name_ = o_.User;
    return true;
  }
  std::string map;
  const std::string path = Absolute(o_.UserMap);
  if (int e = platform::ReadWholeFile(path, map); e != 0) {
    TellOperator("--user-map " + path + ": cannot read the map: " + platform::DosErrorText(e));
    return false;
  }
  const std::string account = platform::AccountName();
  name_ = MappedBbsName(map, account);
  if (name_.empty()) {
    TellOperator("--user-map " + path + ": no line maps the account \"" + account +
                 "\" to a BBS name");
    return false;
  }
  return true;
}

// Can be called more than once: the flag is cleared before the write, so an exit hook that runs
// because this write failed fatally does not try it again.
void Call::RestoreIdle() {
  if (!written_) return;
  written_ = false;
  std::string error;
  if (!node_config_.Write(IdleNode(), error)) TellOperator(error);
}

int Call::Run() {
  // A hang-up before the door runs is noted (and the call then not
  // started), not allowed to kill the launcher between its steps.
  platform::InstallSignalHandlers();
  // Relative paths for the door, the error file and the user map count from the directory the
  // launcher was started in, so they are resolved before the change to the door directory below.
  // Without a door option, "owlgate" beside the launcher's own program is used.
  door_ = o_.Door.empty() ? platform::OwnExecutableDirectory() + "/owlgate" : Absolute(o_.Door);
  const std::string errors = Absolute(o_.Errors);
  if (!ResolveName()) {
    TellCaller(kSorryLine);
    return kExitSetupProblem;
  }
  if (!o_.BbsDir.empty()) {
    std::error_code ec;
    // Changes the directory of the whole process; the CONFIG files and a relative node directory
    // are looked up from here on.
    std::filesystem::current_path(o_.BbsDir, ec);
    if (ec) {
      TellOperator("--bbs " + o_.BbsDir + ": cannot enter the door directory: " + ec.message());
      TellCaller(kSorryLine);
      return kExitSetupProblem;
    }
  }
  if (!ChooseOperatorChannel(errors)) {
    TellCaller(kSorryLine);
    return kExitSetupProblem;
  }
  if (!platform::FileExists("CONFIG.OWG")) {
    return Refuse(kExitSetupProblem,
                  "CONFIG.OWG (" + platform::HostPathForMessage("CONFIG.OWG") +
                      "): cannot open the door configuration: file not found",
                  kSorryLine);
  }
  LoadDoorConfig();
  log_ready_ = true;
  if (platform::FileExists("CONFIG.SL2")) {
    return Refuse(kExitSetupProblem,
                  "CONFIG.SL2 (" + platform::HostPathForMessage("CONFIG.SL2") +
                      "): the door directory holds a system configuration, which the door would "
                      "read instead of the node's; keep each node's in its node directory",
                  kSorryLine);
  }
  if (!platform::IsExecutableFile(door_)) {
    return Refuse(kExitCannotStartDoor, "door " + door_ + ": not found or not executable",
                  kSorryLine);
  }
  // The last node's directory stands for the whole range, so a name too long for SLBBS is refused
  // before any node is claimed.
  const std::string longest = NodeDirectory(o_.NodeDir, o_.LastNode);
  if (longest.size() > kSlbbsCapacity) {
    return Refuse(kExitSetupProblem,
                  "--node-dir " + longest + ": longer than the " + std::to_string(kSlbbsCapacity) +
                      " characters the door takes in SLBBS; name it relative to the door "
                      "directory",
                  kSorryLine);
  }

  // Every launcher of the pool locks, whatever node count the record gives.
  InitSharedFileLayer();
  SetMultinode(true);

  std::string failed_file;
  const int claimed = ClaimFreeNode(o_.FirstNode, o_.LastNode, o_.NodeDir, claim_, failed_file);
  // A lock violation means that every node in the range is taken, which is a normal refusal with
  // its own exit code and caller line. Other errors are setup problems.
  if (claimed == platform::kDosLockViolation) {
    return Refuse(kExitAllBusy,
                  "every node of " + std::to_string(o_.FirstNode) + "-" +
                      std::to_string(o_.LastNode) + " is busy; " + name_ + " from " +
                      ClientAddress() + " was turned away",
                  kBusyLine);
  }
  if (claimed != platform::kDosOk) {
    return Refuse(kExitSetupProblem,
                  failed_file + " (" + platform::HostPathForMessage(failed_file) +
                      "): cannot claim the node: " + platform::DosErrorText(claimed),
                  kSorryLine);
  }
  const int node = claim_.node();
  const std::string node_dir = NodeDirectory(o_.NodeDir, node);
  std::string error;
  if (!node_config_.Open(node_dir, node, error))
    return Refuse(kExitSetupProblem, error, kSorryLine);

  const std::string user_file = node_config_.config().DataDirectory + "USER.SL2";
  FoundUser user;
  if (!FindUserRecord(user_file, name_, user, error))
    return Refuse(kExitSetupProblem, error, kSorryLine);
  // Records count from 1, so 0 means that no record has this name. Nothing has been written to the
  // node yet, and there is nothing to restore.
  if (user.Record == 0) {
    return Refuse(kExitUnknownUser,
                  user_file + " (" + platform::HostPathForMessage(user_file) + "): no user \"" +
                      name_ + "\"; the call was refused and node " + std::to_string(node) +
                      " left as it was",
                  kSorryLine);
  }

  // An ANSI or character set option overrides what the connection says; TERM and the locale
  // variables are used only without one.
  const bool ansi = o_.Ansi.has_value() ? *o_.Ansi : TerminalTakesAnsi(Env("TERM"));
  const bool utf8 = !o_.Charset.empty() ? o_.Charset == "utf-8"
                                        : LocaleIsUtf8(Env("LC_ALL"), Env("LC_CTYPE"), Env("LANG"));
  // From here on every way out, a fatal file error included, leaves the
  // node idle.
  const int hook = platform::AddExitHook([this] {
    RestoreIdle();
    node_config_.Close();
    claim_.Release();
  });
  if (!node_config_.Write(RemoteCaller(user.Record, ansi, static_cast<uint16_t>(o_.Minutes)),
                          error)) {
    platform::RemoveExitHook(hook);
    return Refuse(kExitSetupProblem, error, kSorryLine);
  }
  written_ = true;
  LogNodeLine(static_cast<uint16_t>(node), std::string(kProgram) + user.Name + " from " +
                                               ClientAddress() + (ansi ? ", ANSI" : ", no ANSI") +
                                               (utf8 ? ", UTF-8" : ", CP437"));

  int code = 0;
  std::string ended;
  // A hang-up noted since the handlers were installed skips the door but not the cleanup below,
  // and the call ends with code 0.
  if (platform::HangupSignalled()) {
    code = 0;
    ended = "the caller hung up before the door started";
  } else {
    platform::RawTerminalMode raw;
    raw.Enter(0);
    platform::SupervisedChildOptions child;
    child.Argv.push_back(door_);
    for (const std::string& w : o_.DoorWords) child.Argv.push_back(w);
    child.Env = DoorEnvironment(node_dir, utf8);
    child.KeepFd = claim_.fd();
    const platform::SupervisedChildEnd end = platform::RunSupervisedChild(child);
    // The terminal mode is restored before anything more is written to the caller.
    raw.Restore();
    if (!end.Started) {
      code = kExitCannotStartDoor;
      ended = "the door " + door_ + " did not start: " + platform::ErrnoText(end.StartErrno);
      TellOperator(ended);
      TellCaller(kSorryLine);
    } else {
      // Follows the shell's convention for a child ended by a signal: signal 15 gives 143. If no
      // signal number is known, 9 is assumed, giving 137.
      code = end.Exited ? end.ExitCode : 128 + (end.Signal != 0 ? end.Signal : 9);
      ended = HowTheDoorEnded(end, child.GraceSeconds);
    }
  }
  // The order matters: the idle fields are written while the node is still claimed, since after
  // the release another launcher could take the node and have its caller's fields overwritten. The
  // hook is removed only after that write, so it covers the time up to then.
  RestoreIdle();
  platform::RemoveExitHook(hook);
  LogNodeLine(static_cast<uint16_t>(node),
              std::string(kProgram) + "call of " + user.Name + " ended: " + ended);
  node_config_.Close();
  claim_.Release();
  return code;
}

}  // namespace

int RunCall(const LauncherOptions& options) {
  Call call(options);
  return call.Run();
}

}  // namespace owlgate::launcher
