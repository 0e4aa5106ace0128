// CONFIG.OWG: the file as found by the door's start-up, and the record's
// codec, whose encoding of a decoded record is stable (decoding and
// encoding it again changes no byte).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "door/door_config.h"
#include "fuzz_support.h"

namespace owlgate::fuzz::door_config {

inline void Run(const uint8_t* data, size_t size) {
  EnterHome();
  WriteFile("CONFIG.OWG", std::string_view(reinterpret_cast<const char*>(data), size));
  RunInput([] {
    if (!LoadDoorConfig()) return;
    const DoorConfig& c = Config();
    for (int slot = 0; slot <= kSlotCount + 1; ++slot) (void)SlotValue(c.ArchiverNames, slot);
    (void)SlotValue(c.ProtocolNames, c.NewCallerDefaultB);
  });
  CheckDescriptors();
  if (size < kDoorConfigSize) return;
  std::vector<uint8_t> once(kDoorConfigSize), twice(kDoorConfigSize);
  EncodeDoorConfig(DecodeDoorConfig(Bytes(data, size)), once);
  EncodeDoorConfig(DecodeDoorConfig(once), twice);
  Require(once == twice, "decode/encode is stable");
}

}  // namespace owlgate::fuzz::door_config

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::door_config::Run(data, size);
  return 0;
}
#endif
