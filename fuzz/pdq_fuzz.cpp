// A caller's Blue Wave offline configuration (<id>.PDQ) applied to the
// sample BBS. The caller may never end up a member of a subboard beyond
// their access, and every base must still read back whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bbsdata/members.h"
#include "fuzz_support.h"
#include "upload/offline_config.h"

namespace owlgate::fuzz::pdq {

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  WriteFile(bbs.WorkPath("MYBBS.PDQ"), std::string_view(reinterpret_cast<const char*>(data), size));
  RunInput([] { ApplyOfflineConfig(CallerTable(), CallerUser()); });
  SharedFile mbr("MSGS/SYSOP.MBR");
  Require(OpenShared(mbr), "SYSOP.MBR opens");
  MemberRecord m;
  Require(FindMember(mbr, SampleBbs::kCaller, m) == 0, "never joined beyond access");
  CloseShared(mbr);
  CheckSampleBases();
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::pdq

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::pdq::Run(data, size);
  return 0;
}
#endif
