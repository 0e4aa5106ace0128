// The sample BBS the end-to-end suites run the door on, and the caller
// set-ups they share.
#ifndef OWLGATE_TESTS_SUPPORT_SAMPLE_BBS_HOME_H_
#define OWLGATE_TESTS_SUPPORT_SAMPLE_BBS_HOME_H_

#include <cstdint>
#include <map>
#include <string>

#include "support/test_util.h"

namespace owlgate::testing {

// The sample BBS's caller on node 1 (owlgate-bbs init).
inline constexpr char kSampleCaller[] = "Robin Hale";

// A temporary directory for a sample BBS (made by the suite, with
// MakeSampleBbs) and the changes the suites make to its caller. Used as a
// second base of a test fixture.
class SampleBbsHome {
 public:
  // The caller's OWLGATE.USR record, written before the door starts: the
  // sample caller with `packet_type`, archiver slot `archiver` (the sample's
  // 1 is ZIP, 2 is 7-Zip), a packet size limit of `max_k` KB (0: none) and
  // packet sequence 3.
  void SetCallerSettings(uint8_t packet_type, uint8_t archiver = 1, int16_t max_k = 0);
  // Turns the sample's local caller into a remote one.
  void MakeCallerRemote();
  // The sample caller's lastread pointer in `subboard` (-1: not a member),
  // and those of GENERAL, TECH, FIDONET and ANNOUNCE.
  int32_t LastRead(const std::string& subboard) const;
  std::map<std::string, int32_t> AllLastReads() const;

  TempDir Bbs;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SUPPORT_SAMPLE_BBS_HOME_H_
