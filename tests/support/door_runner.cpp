/*
 * Runs the door as a child process for a test and prepares the BBS directory it works in. RunDoor
 * turns its options into the argv, environment and descriptors for RunChild. A local run is one
 * blocking call; a remote run puts RunChild on a second thread, so the test's own thread can play
 * the caller on the other end of a socket pair. The patch helpers decode a whole record, let the
 * test change it and write it back under the same name.
 */
#include "support/door_runner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace owlgate::testing {
namespace {

std::string EnvName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Later entries replace earlier ones of the same name.
void SetEnv(std::vector<std::string>& env, const std::string& entry) {
  const std::string name = EnvName(entry);
  for (auto& e : env) {
    if (EnvName(e) == name) {
      e = entry;
      return;
    }
  }
  env.push_back(entry);
}

bool Mentions(const std::vector<std::string>& env, const std::string& name) {
  for (const auto& e : env)
    if (EnvName(e) == name) return true;
  return false;
}

}  // namespace

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test process.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    // A pipe or file takes no send(), so those descriptors go through a plain write; n then
    // carries that result into the checks below.
    if (n < 0 && errno == ENOTSOCK)
      n = WriteWithoutSigpipe(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The timeout starts anew with each poll, so it limits silence, not the total time. An error or
// timeout also returns what came so far, so callers must look for the marker themselves.
std::string ReadUntil(int fd, const std::string& marker, int timeout_ms) {
  std::string got;
  for (;;) {
    // Searching all of it finds a marker split over two reads; bytes that arrived behind the
    // marker are returned too and are gone from the descriptor.
    if (!marker.empty() && got.find(marker) != std::string::npos) return got;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return got;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

DoorRunResult RunDoor(const DoorRunOptions& options) {
  DoorRunResult result;
  ChildOptions child;
  child.Argv = options.Wrapper;
  child.Argv.push_back(OWLGATE_BIN);
  for (const auto& a : options.Args) child.Argv.push_back(a);
  child.Cwd = options.BbsDir;
  child.TimeLimitSeconds = options.TimeLimitSeconds;

  // Set first so that an OWLGATE_CONSOLE entry in Env replaces it.
  SetEnv(child.EnvAdd, "OWLGATE_CONSOLE=raw");
  for (const auto& e : options.Env) SetEnv(child.EnvAdd, e);
  for (const char* name : {"SLBBS", "OWLGATE_LINE"})
    if (!Mentions(options.Env, name)) child.EnvRemove.push_back(name);

  if (!options.Remote) {
    if (options.KeysFd >= 0) {
      child.StdinFd = options.KeysFd;
    } else {
      child.StdinBytes = options.Keys;
    }
    result.Outcome = RunChild(child);
    return result;
  }

  if (!options.Keys.empty()) child.StdinBytes = options.Keys;
  SocketPair line;
  const int door_end = line.door();
  const int peer = line.peer();
  // OWLGATE_LINE names this number, so the child must inherit the descriptor under it.
  child.PassFds.push_back(door_end);
  SetEnv(child.EnvAdd, "OWLGATE_LINE=fd:" + std::to_string(door_end));

  // The thread writes only result.Outcome while this one writes only result.Received, so no lock
  // is needed; the thread refers to locals, hence the join before returning.
  std::thread runner([&] {
    result.Outcome = RunChild(child);
    // The runner still holds the door's end; shut it so the caller sees the
    // end of the stream however the door ended.
    ::shutdown(door_end, SHUT_RDWR);
  });

  if (!options.LineKeys.empty()) SendAll(peer, options.LineKeys);
  if (options.Caller) options.Caller(peer);
  if (options.HangUp) {
    // Keep what already arrived, then drop the line.
    result.Received = ReadUntil(peer, "", 100);
    ::shutdown(peer, SHUT_RDWR);
  } else {
    // The silence allowed is a second longer than the door's own limit (30 s gives 31000 ms), so
    // that limit runs out first.
    result.Received = ReadUntil(peer, "", static_cast<int>(options.TimeLimitSeconds * 1000) + 1000);
  }
  runner.join();
  return result;
}

bool MakeSampleBbs(const std::string& dir, const std::vector<std::string>& extra_args) {
  ChildOptions child;
  child.Argv = {OWLGATE_BBS_BIN, "init", dir};
  for (const auto& a : extra_args) child.Argv.push_back(a);
  child.TimeLimitSeconds = 60;
  ChildOutcome o = RunChild(child);
  if (o.Exited && o.ExitCode == 0) return true;
  std::fprintf(stderr, "owlgate-bbs init %s failed (exit %d, signal %d):\n%s%s\n", dir.c_str(),
               o.ExitCode, o.Signal, o.Out.c_str(), o.Err.c_str());
  return false;
}

bool PatchSampleSystemConfig(const std::string& dir,
                             const std::function<void(SystemConfig&)>& change) {
  const std::string path = dir + "/CONFIG.SL2";
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() != kSystemConfigSize) return false;
  std::vector<uint8_t> record(bytes.begin(), bytes.end());
  SystemConfig config = DecodeSystemConfig(record);
  change(config);
  // Encoding goes over the bytes just read, not over a blank record.
  EncodeSystemConfig(config, record);
  return WriteFileBytes(path, std::string(record.begin(), record.end()));
}

bool PatchSampleDoorConfig(const std::string& dir, const std::function<void(DoorConfig&)>& change) {
  const std::string path = dir + "/CONFIG.OWG";
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() != kDoorConfigSize) return false;
  std::vector<uint8_t> record(bytes.begin(), bytes.end());
  DoorConfig config = DecodeDoorConfig(record);
  change(config);
  EncodeDoorConfig(config, record);
  return WriteFileBytes(path, std::string(record.begin(), record.end()));
}

bool ConfigureSampleDoor(const std::string& dir, const std::string& lines) {
  ChildOptions c;
  c.Argv = {OWLGATE_CONFIG_BIN, "write", "-", dir + "/CONFIG.OWG"};
  c.StdinBytes = lines;
  const ChildOutcome o = RunChild(c);
  const bool written = o.Exited && o.ExitCode == 0;
  EXPECT_TRUE(written) << o.Err;
  return written;
}

bool WriteSampleCallerSettings(const std::string& dir, const UserSettings& settings) {
  std::vector<uint8_t> record(kUserSettingsSize);
  EncodeUserSettings(settings, record);
  return WriteFileBytes(dir + "/OWLGATE.USR", std::string(record.begin(), record.end()));
}

}  // namespace owlgate::testing
