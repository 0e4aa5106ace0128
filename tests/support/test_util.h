// Helpers shared by the test suites: temporary directories, scoped working
// directory and environment, whole-file I/O, socket pairs and child
// processes run with a time limit.
#ifndef OWLGATE_TESTS_SUPPORT_TEST_UTIL_H_
#define OWLGATE_TESTS_SUPPORT_TEST_UTIL_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace owlgate::testing {

// A fresh directory under /tmp, removed (recursively) at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string File(const std::string& relative) const;

 private:
  std::string path_;
};

// Changes the working directory for its lifetime.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

// Sets (or, with std::nullopt, unsets) an environment variable for its
// lifetime; the previous value (or absence) is restored.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Whole-file helpers on host paths. WriteFileBytes creates parent
// directories as needed; both return false (and ReadFileBytes an empty
// string) on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool ReadFileBytes(const std::string& path, std::string& bytes);
bool PathExists(const std::string& path);
// The names in directory `dir` (without "." and ".."), in the order the
// host lists them; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& dir);
// The same entries, name -> bytes (ReadFileBytes of each).
std::map<std::string, std::string> FilesIn(const std::string& dir);
// The DOS name of host path `host` on drive C: with OWLGATE_DRIVE_C unset
// (C: is then the host root): "C:" and the path with "\" for "/".
std::string OnDriveC(const std::string& host);

// A connected AF_UNIX stream socket pair (close-on-exec). Either end may be
// released (ownership passes to the caller) or closed early.
class SocketPair {
 public:
  SocketPair();
  ~SocketPair();
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  int door() const { return fds_[0]; }  // the end the door uses as its line
  int peer() const { return fds_[1]; }  // the caller's end
  int ReleaseDoor();
  int ReleasePeer();
  void CloseDoor();
  void ClosePeer();

  // Writes all of `bytes` to the peer end.
  bool PeerSend(const std::string& bytes);
  // Reads what the peer end receives until `count` bytes arrived, the door
  // end closed, or `timeout_ms` passed without new data.
  std::string PeerReceive(size_t count, int timeout_ms = 2000);
  // Reads everything until end of stream or `timeout_ms` of silence.
  std::string PeerReceiveAll(int timeout_ms = 2000);

 private:
  int fds_[2] = {-1, -1};
};

// write(2) that never raises SIGPIPE, for pipes and terminals as well as
// sockets: a reader that is gone gives -1 with errno EPIPE. A child that
// ends before reading what a test feeds it must not kill the test binary.
long WriteWithoutSigpipe(int fd, const void* data, size_t size);

// Reads from `fd` until `count` bytes, end of stream, or `timeout_ms` of
// silence.
std::string ReadFromFd(int fd, size_t count, int timeout_ms);

struct ChildOptions {
  std::vector<std::string> Argv;          // argv[0] is the program path
  std::vector<std::string> EnvAdd;        // "NAME=value" added/overriding
  std::vector<std::string> EnvRemove;     // names removed from the env
  bool ClearEnv = false;                  // start from an empty env
  std::string Cwd;                        // empty: the test's own
  std::optional<std::string> StdinBytes;  // fed through a pipe, then EOF
  int StdinFd = -1;                       // used as stdin when stdin_bytes is unset (-1: /dev/null)
  // Descriptors passed to the child under the same numbers (for
  // OWLGATE_LINE=fd:N). They are not closed in the parent.
  std::vector<int> PassFds;
  double TimeLimitSeconds = 30;  // killed (SIGKILL) after this long
};

struct ChildOutcome {
  bool Started = false;  // fork/exec worked
  bool Exited = false;   // ended by exit (then ExitCode holds the code)
  int ExitCode = -1;
  int Signal = 0;         // the signal that ended it, else 0
  bool TimedOut = false;  // killed for exceeding the time limit
  std::string Out;        // captured standard output
  std::string Err;        // captured standard error
  double CpuSeconds = 0;  // user + system time of the child
};

// Forks and execs argv[0] (a path; not searched), waits for it and returns
// what it did. Standard output and error are captured in full.
ChildOutcome RunChild(const ChildOptions& options);

// Runs `fn` in a forked child of the test process (no exec), with its
// standard output and error captured and standard input fed from
// `stdin_bytes` (else /dev/null); the child exits with fn's return value (0
// for a void fn, or whatever fn passes to Terminate / _exit). Good for
// testing ways out that end the process.
template <typename Fn>
ChildOutcome RunInChild(Fn&& fn, double time_limit_seconds = 30,
                        std::optional<std::string> stdin_bytes = std::nullopt);

namespace internal {
ChildOutcome ForkAndCapture(const std::function<int()>& body, double time_limit,
                            const std::optional<std::string>& stdin_bytes);
}  // namespace internal

template <typename Fn>
ChildOutcome RunInChild(Fn&& fn, double time_limit_seconds,
                        std::optional<std::string> stdin_bytes) {
  std::function<int()> body = [&fn]() -> int {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
      fn();
      return 0;
    } else {
      return static_cast<int>(fn());
    }
  };
  return internal::ForkAndCapture(body, time_limit_seconds, stdin_bytes);
}

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_TEST_UTIL_H_
