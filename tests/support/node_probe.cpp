/*
 * Reads back what a launcher changed in a node's configuration record and whether the node's claim
 * lock is held, without changing either.
 */
#include "support/node_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "bbsdata/system_config.h"
#include "common/bytes.h"

namespace owlgate::testing {

std::set<size_t> CallerFieldOffsets() {
  // CallerRecord (4 bytes), both remote flags, rate index, ANSI, minutes
  // (2 bytes), COM port, fixed rate.
  return {616, 617, 618, 619, 689, 690, 691, 693, 695, 696, 709, 808};
}

std::set<size_t> DifferingOffsets(const std::string& a, const std::string& b) {
  std::set<size_t> out;
  // Sizes 3 and 5 give at least offsets 3 and 4.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.insert(i);
  return out;
}

NodeFields FieldsOf(const std::string& record) {
  EXPECT_EQ(record.size(), kSystemConfigSize);
  std::string r = record;
  // The size check does not stop the test, so a short record is filled with zeros to keep the
  // reads in range.
  r.resize(kSystemConfigSize, '\0');
  const Bytes b(reinterpret_cast<const uint8_t*>(r.data()), r.size());
  return NodeFields{GetI32(b, 616), GetU8(b, 689),  GetU8(b, 690), GetU8(b, 691),
                    GetU8(b, 693),  GetU16(b, 695), GetU8(b, 709), GetU8(b, 808)};
}

bool NodeClaimed(const std::string& node_dir) {
  const int fd = open((node_dir + "/OWLNODE.LCK").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  // F_OFD_GETLK only asks: l_type becomes F_UNLCK when the lock could be had, otherwise fl
  // describes the lock in the way.
  const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return held;
}

}  // namespace owlgate::testing
