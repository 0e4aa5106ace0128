// A damaged message base: the input is a list of edits applied to the
// sample BBS's GENERAL base (.HDR, .MSG, .MBR), which then goes through the
// new-mail scan and both packet writers, as a download would.
//
// Edit (repeated to the end of the input):
//   0 u8   file: 0 .HDR, 1 .MSG, 2 .MBR (mod 3)
//   1 u8   what: 0 overwrite, 1 cut the file, 2 append (mod 3)
//   2 u32  offset, taken mod (file size + 256) (for a cut: mod size + 1)
//   6 u8   n, then n bytes to write (none for a cut)
#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/message_base.h"
#include "common/bytes.h"
#include "download/download.h"
#include "download/packet_writers.h"
#include "download/progress.h"
#include "fuzz_support.h"

namespace owlgate::fuzz::message_base {

inline void ApplyEdits(SampleBbs& bbs, const uint8_t* data, size_t size) {
  const char* names[] = {"MSGS/GENERAL.HDR", "MSGS/GENERAL.MSG", "MSGS/GENERAL.MBR"};
  std::string files[3];
  for (int i = 0; i < 3; ++i) files[i] = bbs.Snapshot(names[i]);
  size_t at = 0;
  while (at + 7 <= size) {
    std::string& f = files[data[at] % 3];
    const int what = data[at + 1] % 3;
    const uint32_t raw = GetU32(Bytes(data + at + 2, 4), 0);
    const size_t n = data[at + 6];
    at += 7;
    if (what == 1) {
      f.resize(raw % (f.size() + 1));
      continue;
    }
    const size_t len = n < size - at ? n : size - at;
    const std::string bytes(reinterpret_cast<const char*>(data + at), len);
    at += len;
    if (what == 2) {
      f += bytes;
    } else {
      const size_t offset = raw % (f.size() + 256);
      if (f.size() < offset + len) f.resize(offset + len, '\0');
      f.replace(offset, len, bytes);
    }
  }
  for (int i = 0; i < 3; ++i) bbs.Replace(names[i], files[i]);
}

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  ApplyEdits(bbs, data, size);
  RunInput([] { ScanNewMail(); });
  CloseMessageBase();
  for (bool qwk : {true, false}) {
    Flags().QwkMode = qwk;
    RunInput([qwk] {
      StartProgress();
      if (qwk) {
        WriteQwkPacket();
      } else {
        WriteBlueWavePacket();
      }
    });
    CloseMessageBase();
  }
  const std::string messages = ReadFile(bbs.WorkPath("MESSAGES.DAT"));
  Require(messages.size() % 128 == 0, "MESSAGES.DAT is whole 128-byte blocks");
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::message_base

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::message_base::Run(data, size);
  return 0;
}
#endif
