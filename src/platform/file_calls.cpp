/*
 * Keeps one running count per HostCall kind in the current DoorContext; CountHostCall raises it,
 * HostFileCalls hands out a copy, and Since subtracts two such copies.
 */
#include "platform/file_calls.h"

#include "common/door_context.h"

namespace owlgate::platform {
namespace {

struct Tally {
  HostCallTally Calls;
};

HostCallTally& Calls() { return DoorContext::Current().Get<Tally>().Calls; }

// Indexed by HostCall value, so the order must follow the enum; the assertion below checks only
// the number of names.
constexpr const char* kKindNames[] = {"open", "close", "read",     "write",     "stat",
                                      "lock", "sync",  "truncate", "directory", "name"};
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == static_cast<size_t>(HostCall::kCount));

}  // namespace

uint64_t HostCallTally::Total() const {
  uint64_t total = 0;
  for (uint64_t n : ByKind) total += n;
  return total;
}

// Counts are unsigned: with the snapshots swapped, 3 - 5 would wrap to a huge number.
HostCallTally HostCallTally::Since(const HostCallTally& earlier) const {
  HostCallTally d;
  for (size_t i = 0; i < ByKind.size(); ++i) d.ByKind[i] = ByKind[i] - earlier.ByKind[i];
  return d;
}

std::string HostCallTally::Describe() const {
  std::string out = std::to_string(Total()) + " calls";
  // Becomes a comma after the first nonzero kind; an empty tally gives just "0 calls".
  const char* sep = ": ";
  for (size_t i = 0; i < ByKind.size(); ++i) {
    if (ByKind[i] == 0) continue;
    out += sep + std::to_string(ByKind[i]) + " " + kKindNames[i];
    sep = ", ";
  }
  return out;
}

HostCallTally HostFileCalls() { return Calls(); }

void CountHostCall(HostCall kind) { ++Calls().ByKind[static_cast<size_t>(kind)]; }

}  // namespace owlgate::platform
