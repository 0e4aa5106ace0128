// A real full disk for the end-to-end fault suites: a small tmpfs mounted
// on a directory of a sample BBS for the test and unmounted after, and a
// filler file that leaves exactly as much room on it as a case wants.
// Mounting needs root; elsewhere the tests skip and say so.
#ifndef OWLGATE_TESTS_E2E_FAULTS_DISK_FULL_FIXTURE_H_
#define OWLGATE_TESTS_E2E_FAULTS_DISK_FULL_FIXTURE_H_

#include <cstdint>
#include <string>

namespace owlgate::testing {

class ScopedTmpfs {
 public:
  // Mounts a tmpfs of `bytes` on `dir` (made when missing).
  ScopedTmpfs(const std::string& dir, int64_t bytes);
  // Unmounts it, only when this object mounted it.
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted (for GTEST_SKIP).
  const std::string& why_not() const { return why_not_; }
  const std::string& dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Bytes still free on it.
  int64_t FreeBytes() const;
  // (Re)writes the filler file `name` in dir() so that about `free` bytes
  // stay free (to the file system's page); false when that cannot be done.
  bool LeaveFree(int64_t free, const std::string& name = "FILLER");

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_E2E_FAULTS_DISK_FULL_FIXTURE_H_
