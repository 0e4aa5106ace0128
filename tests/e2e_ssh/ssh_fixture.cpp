/*
 * Runs a private sshd on a loopback port for a test and starts ssh clients that log in to it.
 * Start makes a host key, writes the authorized keys and configuration, takes a hold on the run
 * directory, then forks sshd and waits for its banner. MakeKey supplies the public lines for
 * Start, and the same key name goes to StartSshCaller. Stop, which the destructor also calls, ends
 * the server before it gives up the hold. Test processes running at once share the run directory
 * through lock files in /tmp.
 */
#include "e2e_ssh/ssh_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace owlgate::testing {
namespace {

constexpr char kSshd[] = "/usr/sbin/sshd";
constexpr char kSsh[] = "/usr/bin/ssh";
constexpr char kSshKeygen[] = "/usr/bin/ssh-keygen";
// sshd running as root needs this directory (its compiled-in privilege
// separation chroot). A test that finds none makes it and the last test
// still using it removes it again; a directory the system had stays.
constexpr char kRunDir[] = "/run/sshd";
// The guard is locked exclusively around checking, making and removing the directory. Each user
// keeps a shared lock on the users file, and the mark file records across processes that a test
// made the directory.
constexpr char kRunDirGuard[] = "/tmp/owlgate-test-run-sshd.lock";
constexpr char kRunDirUsers[] = "/tmp/owlgate-test-run-sshd.users";
constexpr char kRunDirMadeMark[] = "/tmp/owlgate-test-run-sshd.made";

bool Executable(const char* path) { return access(path, X_OK) == 0; }

// Binding port 0 lets the kernel choose a free port, which getsockname reads back. Nothing
// reserves the number once the socket closes, so Start has to cope with losing it. 0 means
// failure.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// The server's banner ("SSH-2.0-...") arrives on a connection to `port`.
bool Answers(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = false;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    pollfd p{s, POLLIN, 0};
    char buf[8] = {};
    // A completed connect does not show that sshd is serving, so this waits up to 2 seconds for
    // the first four bytes.
    ok = poll(&p, 1, 2000) == 1 && read(s, buf, 4) == 4 && std::string(buf, 4) == "SSH-";
  }
  close(s);
  return ok;
}

// Empty means success. The " (failed)" suffix keeps the result non-empty even when a failing child
// printed nothing, because callers test only for emptiness.
std::string Run(const std::vector<std::string>& argv) {
  ChildOptions c;
  c.Argv = argv;
  c.TimeLimitSeconds = 30;
  const ChildOutcome o = RunChild(c);
  return o.Exited && o.ExitCode == 0 ? std::string() : o.Err + o.Out + " (failed)";
}

// Takes a shared hold on the privilege-separation directory, making it
// when missing. The fd of the hold, or -1 when none is needed.
int HoldRunDir(std::string& why) {
  // Without root no hold is needed: -1 with `why` still empty is not an error, so callers must
  // look at `why`.
  if (geteuid() != 0) return -1;
  const int guard = open(kRunDirGuard, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int users = open(kRunDirUsers, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (guard < 0 || users < 0) {
    why = "cannot open the lock files for /run/sshd";
    if (guard >= 0) close(guard);
    if (users >= 0) close(users);
    return -1;
  }
  // The guard stays locked from the existence check until the shared lock is taken; otherwise a
  // departing last user could remove the directory in between.
  flock(guard, LOCK_EX);
  struct stat st;
  if (stat(kRunDir, &st) != 0) {
    if (mkdir(kRunDir, 0755) == 0) {
      // Written only after this mkdir succeeded, so a directory that was already there gets no
      // mark from this call.
      close(open(kRunDirMadeMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    } else {
      why = std::string("cannot make ") + kRunDir + ": " + std::strerror(errno);
    }
  }
  flock(users, LOCK_SH);
  flock(guard, LOCK_UN);
  close(guard);
  // The open descriptor is the hold, so the kernel drops the lock if the test process dies.
  return users;
}

void ReleaseRunDir(int users) {
  if (users < 0) return;
  const int guard = open(kRunDirGuard, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (guard >= 0) flock(guard, LOCK_EX);
  // With two users, the first to leave fails the non-blocking attempt below because the other
  // still has its shared lock; the second gets the exclusive lock and removes the directory.
  flock(users, LOCK_UN);
  // The last user removes the directory, and only one a test made.
  if (flock(users, LOCK_EX | LOCK_NB) == 0) {
    // The mark goes only after rmdir succeeded, so a later last user can try again.
    if (access(kRunDirMadeMark, F_OK) == 0 && rmdir(kRunDir) == 0) unlink(kRunDirMadeMark);
    flock(users, LOCK_UN);
  }
  close(users);
  if (guard >= 0) close(guard);
}

}  // namespace

std::string SshServer::Unavailable() {
  if (!Executable(kSshd)) return std::string(kSshd) + " is not installed (openssh-server)";
  if (!Executable(kSsh)) return std::string(kSsh) + " is not installed (openssh-client)";
  if (!Executable(kSshKeygen)) return std::string(kSshKeygen) + " is not installed";
  return {};
}

SshServer::~SshServer() { Stop(); }

std::string SshServer::MakeKey(const std::string& name) {
  const std::string err =
      Run({kSshKeygen, "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", dir_.File(name)});
  EXPECT_EQ(err, "");
  // The line end is trimmed because Start adds its own to each authorized line.
  std::string pub = ReadFileBytes(dir_.File(name + ".pub"));
  while (!pub.empty() && (pub.back() == '\n' || pub.back() == '\r')) pub.pop_back();
  return pub;
}

// Returns true once sshd has answered. On false `why` holds the reason, and a process or directory
// hold may remain for Stop to clean up.
bool SshServer::Start(const std::vector<std::string>& authorized_lines, std::string& why) {
  if (why = Run({kSshKeygen, "-q", "-t", "ed25519", "-N", "", "-f", dir_.File("host_key")});
      !why.empty())
    return false;
  std::string keys;
  for (const auto& l : authorized_lines) keys += l + "\n";
  WriteFileBytes(dir_.File("authorized_keys"), keys);
  // Stored before `why` is tested: after a failed mkdir this is still a locked descriptor that
  // Stop must release.
  run_dir_hold_ = HoldRunDir(why);
  if (!why.empty()) return false;
  // An sshd without root can log in only the account it runs as, so the allowed user is the test's
  // own. StartSshCaller derives the same name.
  const passwd* pw = getpwuid(getuid());
  const std::string user = pw != nullptr ? pw->pw_name : "root";
  // Only an early exit of sshd leads to another attempt, each with a new port and a rewritten
  // configuration.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreePort();
    // StrictModes is off because sshd would otherwise check the owner and modes of the key file
    // and the directories above it. AcceptEnv must cover what StartSshCaller sends: LANG by name,
    // LC_ALL through LC_*.
    WriteFileBytes(dir_.File("sshd_config"), "Port " + std::to_string(port_) +
                                                 "\n"
                                                 "ListenAddress 127.0.0.1\n"
                                                 "HostKey " +
                                                 dir_.File("host_key") +
                                                 "\n"
                                                 "AuthorizedKeysFile " +
                                                 dir_.File("authorized_keys") +
                                                 "\n"
                                                 "AllowUsers " +
                                                 user +
                                                 "\n"
                                                 "PidFile none\n"
                                                 "UsePAM no\n"
                                                 "StrictModes no\n"
                                                 "PubkeyAuthentication yes\n"
                                                 "PasswordAuthentication no\n"
                                                 "KbdInteractiveAuthentication no\n"
                                                 "PermitRootLogin prohibit-password\n"
                                                 "AcceptEnv LANG LC_*\n"
                                                 "AllowTcpForwarding no\n"
                                                 "AllowAgentForwarding no\n"
                                                 "AllowStreamLocalForwarding no\n"
                                                 "X11Forwarding no\n"
                                                 "PermitTunnel no\n"
                                                 "PermitUserEnvironment no\n"
                                                 "LogLevel ERROR\n");
    pid_ = fork();
    if (pid_ == 0) {
      const int log = open(dir_.File("sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      ::signal(SIGPIPE, SIG_DFL);
      // -D keeps sshd in the foreground, so `pid_` stays the server that Stop signals. -e sends
      // its messages to stderr, which is sshd.log here. sshd wants an absolute path as its own
      // name because it executes itself again.
      execl(kSshd, kSshd, "-D", "-e", "-f", dir_.File("sshd_config").c_str(),
            static_cast<char*>(nullptr));
      // _exit keeps the child from running the test process's exit handlers. The parent sees this
      // as an early exit of sshd.
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      // The exit check comes before the banner check because another sshd on a taken port would
      // answer too.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // it did not bind (the port was taken meanwhile): again
        break;
      }
      if (Answers(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still positive means sshd ran for 10 seconds without answering; after an early exit it is -1
    // and the loop goes on.
    if (pid_ > 0) {
      why = "sshd did not answer on port " + std::to_string(port_) + ": " + Log();
      return false;
    }
  }
  why = "sshd did not start: " + Log();
  return false;
}

// Both members are reset to -1, so a repeated call, such as the destructor's after an explicit
// Stop, does nothing.
void SshServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls for up to 5 seconds after SIGTERM. The blocking waitpid after SIGKILL reaps the child,
    // so no zombie remains.
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  ReleaseRunDir(run_dir_hold_);
  run_dir_hold_ = -1;
}

bool StartSshCaller(BackgroundProcess& caller, const SshServer& server, const std::string& key,
                    bool pty, const std::vector<std::string>& env) {
  const passwd* pw = getpwuid(getuid());
  const std::string user = pw != nullptr ? pw->pw_name : "root";
  BackgroundOptions o;
  // The user's own ssh configuration and known hosts stay out of play, and BatchMode makes ssh
  // fail instead of waiting at a prompt. -tt forces a terminal even when ssh's own input is not
  // one; -T asks for none.
  o.Argv = {kSsh, "-F", "/dev/null", "-i", server.KeyPath(key), "-o", "IdentitiesOnly=yes", "-o",
            "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=" + server.dir() + "/known_hosts",
            "-o", "GlobalKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
            "-o", "SendEnv=LANG LC_ALL",
            // Binary Zmodem on the line: no escape character.
            "-e", "none", pty ? "-tt" : "-T", "-p", std::to_string(server.port()),
            user + "@127.0.0.1"};
  // The caller's own environment only: nothing of the test's reaches the
  // server but what ssh itself sends.
  o.ClearEnv = true;
  o.EnvAdd = {"PATH=/usr/bin:/bin", "HOME=" + server.dir()};
  // LANG and LC_ALL reach the server only if `env` carries them, since SendEnv reads this
  // environment.
  o.EnvAdd.insert(o.EnvAdd.end(), env.begin(), env.end());
  o.StderrFile = server.dir() + "/ssh-" + key + ".err";
  return caller.Start(o);
}

}  // namespace owlgate::testing
