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
#include "upload/reply_import.h"
#include "upload/reply_transfer.h"

namespace owlgate::fuzz::bluewave_upl {

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  const std::string path = WriteReplyFiles(bbs, "MYBBS.UPL", data, size);
  ReplyIndexFile index;
  RunInput([&] {
    if (index.File.Open(path) != 0 || index.File.Size(index.Size) != 0) return;
    std::vector<uint8_t> header(kUplHeaderSize);
    if (index.Size < static_cast<int64_t>(header.size()) ||
        index.File.Read(header.data(), header.size()) != 0)
      return;
    index.Upl = DecodeUplHeader(header);
    if (index.File.Seek(static_cast<int64_t>(index.Upl.RecordsOffset())) != 0) return;
    index.Kind = ReplyIndexKind::kUpl;
    ImportSummary summary;
    ReplyImport import(kPacketBlueWave, index, CallerTable(), CallerUser(), summary);
    ImportBlueWaveReplies(import);
  });
  CloseBlueWaveReply(index);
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
