// What the node launcher leaves in a pool node: its CONFIG.SL2 caller
// fields and its claim lock (OWLNODE.LCK), read back by the tests.
#ifndef OWLGATE_TESTS_SUPPORT_NODE_PROBE_H_
#define OWLGATE_TESTS_SUPPORT_NODE_PROBE_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace owlgate::testing {

// Offsets of the bytes a launcher may change in CONFIG.SL2.
std::set<size_t> CallerFieldOffsets();
// Offsets at which two records differ (a length difference counts).
std::set<size_t> DifferingOffsets(const std::string& a, const std::string& b);

struct NodeFields {
  int32_t CallerRecord;
  int RemoteA, RemoteB, RateIndex, Ansi, Minutes, Port, FixedRate;
};
// The caller fields of a whole CONFIG.SL2 record.
NodeFields FieldsOf(const std::string& record);

// Whether some process holds the claim lock of `node_dir` (its OWLNODE.LCK).
bool NodeClaimed(const std::string& node_dir);

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_NODE_PROBE_H_
