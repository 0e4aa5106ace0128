// Runs the real door executable (OWLGATE_BIN) as a separate process on a
// BBS directory, the way a BBS would start it for a caller: as a local
// session with scripted keys on standard input and the raw console on
// standard output, or as a remote session with one end of a socket pair as
// the caller's line (OWLGATE_LINE=fd:N) and the other end handed to the test.
#ifndef OWLGATE_TESTS_SUPPORT_DOOR_RUNNER_H_
#define OWLGATE_TESTS_SUPPORT_DOOR_RUNNER_H_

#include <functional>
#include <string>
#include <vector>

#include "bbsdata/system_config.h"
#include "door/door_config.h"
#include "door/user_settings.h"
#include "support/test_util.h"

namespace owlgate::testing {

struct DoorRunOptions {
  // The directory the door runs in (the sample BBS). Required.
  std::string BbsDir;
  // Local keyboard bytes, fed to standard input and then end of input. In a
  // local session the end of input ends the door like a lost carrier, so a
  // script normally finishes with "Q".
  std::string Keys;
  // Local only: when not -1, the local keyboard is this descriptor instead
  // of `keys` (it stays the test's; a test can check what was left unread).
  int KeysFd = -1;
  // Command-line words after the program name (SWAP, TIME, --help...).
  std::vector<std::string> Args;
  // Extra environment, "NAME=value" (for example "OWLGATE_NOW=2026-12-22T10:00:00").
  // OWLGATE_CONSOLE=raw is always set unless overridden here; SLBBS and
  // OWLGATE_LINE are removed from the inherited environment unless set here.
  std::vector<std::string> Env;

  // Remote session: a socket pair is made, its door end is passed to the
  // door as OWLGATE_LINE=fd:N.
  bool Remote = false;
  // Remote only. Bytes the caller sends as soon as the door is started
  // (before `caller` runs, if both are given).
  std::string LineKeys;
  // Remote only. Runs in the test's own thread while the door runs, with the
  // caller's end of the line: send keys, wait for prompts (ReadUntil), run sz
  // or rz on it (give it to a child as stdin/stdout). The descriptor stays
  // owned by the runner; do not close it (shutdown() to hang up is fine).
  std::function<void(int peer_fd)> Caller;
  // Remote only. Hang up (shut the caller's end down) once `line_keys` were
  // sent and `caller` returned, instead of waiting for the door to end.
  bool HangUp = false;

  double TimeLimitSeconds = 30;
  // Words put in front of the door's own argv, to run it through another
  // program (GlusterVolume::OnHost: on one host of a test volume).
  std::vector<std::string> Wrapper;
};

struct DoorRunResult {
  ChildOutcome Outcome;  // Outcome.Out: the raw console copy; .Err: operator texts
  // Remote only: everything the caller's end received that `caller` did not
  // read itself, up to the door's hang-up or exit.
  std::string Received;

  int exit_code() const { return Outcome.ExitCode; }
  const std::string& out() const { return Outcome.Out; }
  const std::string& err() const { return Outcome.Err; }
  // Exited normally with `code` (not killed, not timed out).
  bool ExitedWith(int code) const { return Outcome.Exited && Outcome.ExitCode == code; }
};

DoorRunResult RunDoor(const DoorRunOptions& options);

// Makes a sample BBS in `dir` with `owlgate-bbs init DIR [extra_args...]`
// (OWLGATE_BBS_BIN). Returns false (and prints the tool's output to the test
// log) when the tool fails.
bool MakeSampleBbs(const std::string& dir, const std::vector<std::string>& extra_args = {});

// Changes CONFIG.SL2 in `dir` through the door's own codec (for example to
// make the caller on node 1 a remote one). False when the file is not a
// whole configuration record or cannot be written back.
bool PatchSampleSystemConfig(const std::string& dir,
                             const std::function<void(SystemConfig&)>& change);
// Changes CONFIG.OWG in `dir` the same way.
bool PatchSampleDoorConfig(const std::string& dir, const std::function<void(DoorConfig&)>& change);
// Sets the fields named in `lines` ("Name = value" lines) in CONFIG.OWG of
// `dir` with the real owlgate-config, as a sysop does. False (and the test
// failed with the tool's message) when the tool refuses or does not run.
bool ConfigureSampleDoor(const std::string& dir, const std::string& lines);
// Writes `dir`/OWLGATE.USR holding the one record `settings`.
bool WriteSampleCallerSettings(const std::string& dir, const UserSettings& settings);

// Caller-side helpers for the `caller` callback.
// Reads from `fd` until `marker` appears in what was read (returned,
// including the marker), end of stream, or `timeout_ms` of silence.
std::string ReadUntil(int fd, const std::string& marker, int timeout_ms = 5000);
// Writes all of `bytes` to `fd`; false on a failed write.
bool SendAll(int fd, const std::string& bytes);

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_DOOR_RUNNER_H_
