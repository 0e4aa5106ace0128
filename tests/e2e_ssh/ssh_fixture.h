// A real OpenSSH server on 127.0.0.1 for one test, with a host key, a
// configuration and an authorized_keys file of its own in a temporary
// directory, and real ssh clients that call it with test keys. The test
// holds the client's terminal: a socket pair that is the client's
// standard input and output, on which it types keys and runs its rz/sz.
#ifndef OWLGATE_TESTS_E2E_SSH_SSH_FIXTURE_H_
#define OWLGATE_TESTS_E2E_SSH_SSH_FIXTURE_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/test_util.h"

namespace owlgate::testing {

class SshServer {
 public:
  SshServer() = default;
  ~SshServer();  // Stop
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // Why the suite cannot run on this host ("" when it can): no sshd at
  // /usr/sbin/sshd, or no ssh or ssh-keygen.
  static std::string Unavailable();

  // Makes a key pair `name` in the server's directory; its public line.
  std::string MakeKey(const std::string& name);
  std::string KeyPath(const std::string& name) const { return dir_.File(name); }
  // Starts sshd -D -e -f CONFIG on a free port, its authorized_keys holding
  // `authorized_lines`; waits until it answers. False with `why`.
  bool Start(const std::vector<std::string>& authorized_lines, std::string& why);
  // Stops the sshd this object started (by its PID) and gives back the
  // privilege-separation directory if a test made it.
  void Stop();
  int port() const { return port_; }
  const std::string& dir() const { return dir_.path(); }
  // What sshd wrote to its standard error.
  std::string Log() const { return ReadFileBytes(dir_.File("sshd.log")); }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int run_dir_hold_ = -1;  // shared hold on the privilege-separation directory
};

// A real ssh client as a caller: `-tt` (a pty on the server) or `-T`
// (none), the key `key`, the caller's TERM and LANG in `env`.
bool StartSshCaller(BackgroundProcess& caller, const SshServer& server, const std::string& key,
                    bool pty, const std::vector<std::string>& env = {});

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_E2E_SSH_SSH_FIXTURE_H_
