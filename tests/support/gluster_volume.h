// A GlusterFS test volume for one test: scripts/gluster_volume.sh up on
// construction, down on destruction. The volume has one server and two or
// more client "hosts", each a network namespace with its own FUSE mount of
// the volume (its own page cache), all on one machine.
#ifndef OWLGATE_TESTS_SUPPORT_GLUSTER_VOLUME_H_
#define OWLGATE_TESTS_SUPPORT_GLUSTER_VOLUME_H_

#include <map>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace owlgate::testing {

class GlusterVolume {
 public:
  struct Options {
    int Clients = 2;
    // The GlusterFS and FUSE defaults (client caches on) instead of the
    // settings docs/MULTIHOST.md gives.
    bool DefaultCache = false;
  };

  // Empty when this machine can make such a volume; otherwise why not
  // (not root, no /dev/fuse, no GlusterFS, no network namespaces), for
  // GTEST_SKIP.
  static std::string WhyUnavailable();

  explicit GlusterVolume(const Options& options);
  GlusterVolume() : GlusterVolume(Options{}) {}
  ~GlusterVolume();  // tears down what up made
  GlusterVolume(const GlusterVolume&) = delete;
  GlusterVolume& operator=(const GlusterVolume&) = delete;

  // Whether up worked; error() holds its output when not.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  // Host n's mount point (n from 1).
  std::string Mount(int host) const;
  // Argument words that run a program on host n (its network namespace):
  // put them in front of the program's own argv.
  std::vector<std::string> OnHost(int host) const;
  // RunChild with `options.Argv` run on host n.
  ChildOutcome Run(int host, ChildOptions options) const;

 private:
  std::string Value(const std::string& key) const;

  std::string parent_;  // a fresh directory; the volume's state is in it
  std::string state_;
  std::map<std::string, std::string> env_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_GLUSTER_VOLUME_H_
