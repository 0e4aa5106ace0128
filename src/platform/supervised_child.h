// A program that runs for the whole of a call in the foreground of the
// process that started it (the node launcher's door), supervised until it
// ends.
//
// Unlike an outside program of the door (process.h), the child stays in
// the starter's session and process group, so it keeps the caller's
// terminal as its own, and it inherits standard input and output as they
// are. A hang-up or stop request the starter receives (SIGHUP, SIGTERM,
// SIGINT) is passed on to the child, which ends the call as on a lost
// carrier; a child that is still running `grace_seconds` after the first
// such request is killed, so the starter never waits without bound for a
// caller who has gone.
#ifndef OWLGATE_PLATFORM_SUPERVISED_CHILD_H_
#define OWLGATE_PLATFORM_SUPERVISED_CHILD_H_

#include <string>
#include <vector>

namespace owlgate::platform {

struct SupervisedChildOptions {
  std::vector<std::string> Argv;  // Argv[0] is a host path (not searched)
  std::vector<std::string> Env;   // "NAME=value", the child's whole environment
  std::string Directory;          // empty: the starter's current directory
  // The child's standard error; -1: the starter's own.
  int ErrFd = -1;
  // A descriptor the child inherits under its own number (all others above
  // 2 are closed in it), or -1. The node launcher passes its node claim so
  // that the node stays taken as long as the door lives, even if the
  // launcher itself is killed.
  int KeepFd = -1;
  int GraceSeconds = 10;
};

struct SupervisedChildEnd {
  bool Started = false;
  int StartErrno = 0;   // when not started: why (ENOENT, EACCES ...)
  bool Exited = false;  // ended by exit: ExitCode holds its code
  int ExitCode = 0;
  int Signal = 0;       // the signal that ended it, else 0
  int Forwarded = 0;    // the first stop request passed on to it, else 0
  bool Killed = false;  // killed after the grace time
};

// Starts the child, waits for it to end, and returns how it ended. While it
// runs, SIGHUP, SIGTERM and SIGINT are caught (and passed on) and SIGPIPE is
// ignored; the previous dispositions are restored before returning.
SupervisedChildEnd RunSupervisedChild(const SupervisedChildOptions& options);

// The text of an errno value (strerror).
std::string ErrnoText(int err);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_SUPERVISED_CHILD_H_
