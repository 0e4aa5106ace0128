// A caller's QWK reply file (<id>.MSG) through the reply import into the
// sample BBS. Afterwards every base must still read back whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "upload/qwk_import.h"
#include "upload/reply_import.h"
#include "upload/reply_transfer.h"

namespace owlgate::fuzz::qwk_reply {

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  const std::string path = bbs.WorkPath("MYBBS.MSG");
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  ReplyIndexFile index;
  RunInput([&] {
    // As the unpack step leaves it: the packet header block read.
    if (index.File.Open(path) != 0 || index.File.Size(index.Size) != 0) return;
    if (index.Size < 128 || index.File.Seek(128) != 0) return;
    index.Kind = ReplyIndexKind::kQwkMessages;
    ImportSummary summary;
    ReplyImport import(kPacketQwk, index, CallerTable(), CallerUser(), summary);
    ImportQwkReplies(import);
  });
  CloseQwkReply(index);
  CheckSampleBases();
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::qwk_reply

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::qwk_reply::Run(data, size);
  return 0;
}
#endif
