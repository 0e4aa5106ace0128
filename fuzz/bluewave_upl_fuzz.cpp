// A caller's Blue Wave .UPL index and its text files (the multi-file input
// of fuzz_support.h) through the reply import into the sample BBS. The
// header is decoded and the file positioned as the unpack step does.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "packet/bluewave_reply_records.h"
#include "upload/bluewave_import.h"
#include "upload/reply_transfer.h"

namespace owlgate::fuzz::bluewave_upl {

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  const std::string path = WriteReplyFiles(bbs, "MYBBS.UPL", data, size);
  RunInput([&] {
    ReplyIndexFile& index = ReplyIndex();
    if (index.file.Open(path) != 0 || index.file.Size(index.size) != 0) return;
    std::vector<uint8_t> header(kUplHeaderSize);
    if (index.size < static_cast<int64_t>(header.size()) ||
        index.file.Read(header.data(), header.size()) != 0)
      return;
    index.upl = DecodeUplHeader(header);
    if (index.file.Seek(static_cast<int64_t>(index.upl.RecordsOffset())) != 0) return;
    index.kind = ReplyIndexKind::kUpl;
    ImportSummary summary;
    ImportBlueWaveReplies(summary);
  });
  CloseBlueWaveReply();
  CheckSampleBases();
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::bluewave_upl

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::bluewave_upl::Run(data, size);
  return 0;
}
#endif
