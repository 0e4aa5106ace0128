// A caller's Blue Wave .UPI index and its text files (the multi-file input
// of fuzz_support.h) through the reply import into the sample BBS.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "packet/bluewave_reply_records.h"
#include "upload/bluewave_import.h"
#include "upload/reply_import.h"
#include "upload/reply_transfer.h"

namespace owlgate::fuzz::bluewave_upi {

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  const std::string path = WriteReplyFiles(bbs, "MYBBS.UPI", data, size);
  ReplyIndexFile index;
  RunInput([&] {
    if (index.File.Open(path) != 0 || index.File.Size(index.Size) != 0) return;
    if (index.Size < static_cast<int64_t>(kUpiHeaderSize) || index.File.Seek(kUpiHeaderSize) != 0)
      return;
    index.Kind = ReplyIndexKind::kUpi;
    ImportSummary summary;
    ReplyImport import(kPacketBlueWave, index, CallerTable(), CallerUser(), summary);
    ImportBlueWaveReplies(import);
  });
  CloseBlueWaveReply(index);
  CheckSampleBases();
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::bluewave_upi

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::bluewave_upi::Run(data, size);
  return 0;
}
#endif
