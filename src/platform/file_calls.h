// A tally of the system calls the file layer makes on the host, by kind.
//
// On a network file system every one of them is a round trip to the
// server, so the data layers' cost is counted here, not guessed: a test
// takes the tally before and after a piece of work (a save, a post, an
// import) and holds the difference to a budget. The tally is the process's
// own (kept in the door's context, so a test's fresh context starts at
// zero), and costs one increment per call.
#ifndef OWLGATE_PLATFORM_FILE_CALLS_H_
#define OWLGATE_PLATFORM_FILE_CALLS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace owlgate::platform {

enum class HostCall : uint8_t {
  kOpen,       // open(2) of a file
  kClose,      // close(2)
  kRead,       // pread(2)
  kWrite,      // pwrite(2), write(2)
  kStat,       // fstat(2), stat(2), lstat(2), access(2)
  kLock,       // fcntl(2) region lock or unlock
  kSync,       // fdatasync(2)
  kTruncate,   // ftruncate(2)
  kDirectory,  // opendir(3), readdir(3), closedir(3), mkdir(2), getcwd(3)
  kName,       // unlink(2), rename(2)
  kCount,
};

struct HostCallTally {
  std::array<uint64_t, static_cast<size_t>(HostCall::kCount)> ByKind{};

  uint64_t operator[](HostCall kind) const { return ByKind[static_cast<size_t>(kind)]; }
  uint64_t Total() const;
  // The calls made between `earlier` and this tally.
  HostCallTally Since(const HostCallTally& earlier) const;
  // "12 calls: 5 read, 4 write, 2 lock, 1 stat" (kinds with none left out).
  std::string Describe() const;
};

// The calls made by this process so far.
HostCallTally HostFileCalls();

// Called by the file layer right before each host call it makes.
void CountHostCall(HostCall kind);

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_FILE_CALLS_H_
