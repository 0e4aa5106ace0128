// CONFIG.SL2 and NODES.SL2: the file as the door's start-up opens it (a
// wrong size or version stops the run, intercepted here), the node record
// it names, and the record's codec, whose encoding of a decoded record is
// stable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/system_config.h"
#include "fuzz_support.h"

namespace owlgate::fuzz::system_config {

inline void Run(const uint8_t* data, size_t size) {
  EnterHome();
  QuietDoor();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteFile("CONFIG.SL2", bytes);
  // Three node records; the configuration may name any node.
  WriteFile("NODES.SL2", std::string(3 * kNodeRecordSize, 'N'));
  RunInput([] {
    InitSystemConfigLayer();
    if (OpenBbsFiles(kBbsPartConfig | kBbsPartNodes)) {
      (void)AddTrailingBackslash(DataDirectory());
      (void)NodeBuffer();
    }
  });
  CloseBbsFiles();
  std::vector<uint8_t> record(kSystemConfigSize, 0);
  for (size_t i = 0; i < size && i < record.size(); ++i) record[i] = data[i];
  std::vector<uint8_t> once(kSystemConfigSize), twice(kSystemConfigSize);
  EncodeSystemConfig(DecodeSystemConfig(record), once);
  EncodeSystemConfig(DecodeSystemConfig(once), twice);
  Require(once == twice, "decode/encode is stable");
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::system_config

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::system_config::Run(data, size);
  return 0;
}
#endif
