#include "platform/mount_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace owlgate::platform {
namespace {

// FNV-1a, 32 bits.
uint32_t Hash(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

uint32_t MountIdentity(const std::string& host_dir) {
  struct stat st;
  if (stat(host_dir.c_str(), &st) != 0) return 0;
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  // The boot's id tells a host apart from another of the same name.
  std::string boot;
  std::ifstream("/proc/sys/kernel/random/boot_id") >> boot;
  std::ostringstream all;
  all << name << '\n' << boot << '\n' << static_cast<unsigned long long>(st.st_dev);
  const uint32_t h = Hash(all.str());
  return h == 0 ? 1 : h;
}

}  // namespace owlgate::platform
