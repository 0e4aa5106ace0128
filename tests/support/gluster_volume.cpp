/*
 * Drives a shell script that brings a GlusterFS volume up and down, and runs programs on its
 * client hosts. The constructor runs the script's up, then reads the NAME=value lines of
 * volume.env into env_, where mounts and namespaces are looked up by host number. Failure is kept
 * in ok_ and error_, so a test must check ok() before using a host.
 */
#include "support/gluster_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace owlgate::testing {
namespace {

const std::string kScript = std::string(OWLGATE_SOURCE_DIR) + "/scripts/gluster_volume.sh";

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (Executable(path)) return path;
  }
  return {};
}

}  // namespace

// Cheap checks come first; the last one really makes the namespaces, since even root may not be
// allowed to, as in a container.
std::string GlusterVolume::WhyUnavailable() {
  if (::geteuid() != 0) return "needs root (network namespaces and FUSE mounts)";
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) return "needs /dev/fuse";
  ::close(fuse);
  for (const char* program : {"glusterd", "glusterfs", "gluster", "ip", "nsenter", "unshare"})
    if (FindProgram(program).empty())
      return std::string("needs ") + program + " (scripts/setup.sh installs it)";
  ChildOptions probe;
  probe.Argv = {FindProgram("unshare"), "--net", "--mount", "true"};
  probe.TimeLimitSeconds = 10;
  const ChildOutcome o = RunChild(probe);
  if (!o.Exited || o.ExitCode != 0) return "cannot make network and mount namespaces: " + o.Err;
  return {};
}

GlusterVolume::GlusterVolume(const Options& options) {
  char tmpl[] = "/tmp/owlgate-gluster-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  // Set only once the directory exists: the destructor takes an empty parent_ to mean there is
  // nothing to tear down. After a failed up it is set, so down still runs.
  parent_ = tmpl;
  state_ = parent_ + "/volume";
  ChildOptions up;
  up.Argv = {"/bin/bash", kScript, "up", state_, "--clients", std::to_string(options.Clients)};
  if (options.DefaultCache) up.Argv.push_back("--default-cache");
  up.TimeLimitSeconds = 120;
  const ChildOutcome o = RunChild(up);
  if (!o.Exited || o.ExitCode != 0) {
    error_ = "gluster_volume.sh up failed:\n" + o.Out + o.Err;
    return;
  }
  std::istringstream lines(ReadFileBytes(state_ + "/volume.env"));
  for (std::string line; std::getline(lines, line);) {
    // Only the first = splits, so a value may contain others; lines without one are skipped.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
  }
  ok_ = !Value("MOUNT_1").empty();
  if (!ok_) error_ = "gluster_volume.sh up left no volume.env in " + state_;
}

GlusterVolume::~GlusterVolume() {
  if (parent_.empty()) return;
  ChildOptions down;
  down.Argv = {"/bin/bash", kScript, "down", state_};
  down.TimeLimitSeconds = 120;
  const ChildOutcome o = RunChild(down);
  if (!o.Exited || o.ExitCode != 0) {
    // Left in place (a mount may still be there): removing it would reach
    // through the mount.
    std::fprintf(stderr, "gluster_volume.sh down %s failed: %s%s\n", state_.c_str(), o.Out.c_str(),
                 o.Err.c_str());
    return;
  }
  ::rmdir(parent_.c_str());
}

// An unknown key gives an empty string, which is how the constructor notices a missing MOUNT_1.
std::string GlusterVolume::Value(const std::string& key) const {
  auto it = env_.find(key);
  return it == env_.end() ? std::string() : it->second;
}

std::string GlusterVolume::Mount(int host) const { return Value("MOUNT_" + std::to_string(host)); }

std::vector<std::string> GlusterVolume::OnHost(int host) const {
  // Only the network namespace is entered. The -- ends nsenter's options, so those of the program
  // behind it are left alone.
  return {FindProgram("nsenter"), "--net=/run/netns/" + Value("CLIENT_NS_" + std::to_string(host)),
          "--"};
}

// options is a copy, so its Argv can be rewritten; its other settings reach RunChild unchanged.
ChildOutcome GlusterVolume::Run(int host, ChildOptions options) const {
  std::vector<std::string> argv = OnHost(host);
  argv.insert(argv.end(), options.Argv.begin(), options.Argv.end());
  options.Argv = std::move(argv);
  return RunChild(options);
}

}  // namespace owlgate::testing
