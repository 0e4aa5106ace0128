// The text forms of a caller's offline configuration applied to the sample
// BBS: the input as a Blue Wave <id>.OLC, then as the TODOOR.EXT of a QWK
// reply packet without replies. The caller may never end up a member of a
// subboard beyond their access, and every base must still read back whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bbsdata/members.h"
#include "fuzz_support.h"
#include "upload/offline_config.h"
#include "upload/qwk_import.h"
#include "upload/reply_import.h"
#include "upload/reply_transfer.h"

namespace owlgate::fuzz::offline_text {

inline void RequireNotInSysop() {
  SharedFile mbr("MSGS/SYSOP.MBR");
  Require(OpenShared(mbr), "SYSOP.MBR opens");
  MemberRecord m;
  Require(FindMember(mbr, SampleBbs::kCaller, m) == 0, "never joined beyond access");
  CloseShared(mbr);
}

inline void Run(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  WriteFile(bbs.WorkPath("MYBBS.OLC"), text);
  RunInput([] { ApplyOfflineConfig(CallerTable(), CallerUser()); });
  RequireNotInSysop();
  CheckSampleBases();

  bbs.Restore();
  WriteFile(bbs.WorkPath("TODOOR.EXT"), text);
  const std::string path = bbs.WorkPath("MYBBS.MSG");
  WriteFile(path, std::string(128, ' '));  // the packet header block only
  ReplyIndexFile index;
  RunInput([&] {
    if (index.File.Open(path) != 0 || index.File.Size(index.Size) != 0) return;
    if (index.File.Seek(128) != 0) return;
    index.Kind = ReplyIndexKind::kQwkMessages;
    ImportSummary summary;
    ReplyImport import(kPacketQwk, index, CallerTable(), CallerUser(), summary);
    ImportQwkReplies(import);
  });
  CloseQwkReply(index);
  RequireNotInSysop();
  CheckSampleBases();
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::offline_text

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::offline_text::Run(data, size);
  return 0;
}
#endif
