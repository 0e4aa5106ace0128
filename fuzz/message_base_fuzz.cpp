// A damaged message base: the input is a list of edits applied to the
// sample BBS's GENERAL base (.HDR, .MSG, .MBR), which then goes through the
// new-mail scan and both packet writers, as a download would.
//
// Edit (repeated to the end of the input):
//   0 u8   file: 0 .HDR, 1 .MSG, 2 .MBR (mod 3)
//   1 u8   what: 0 overwrite, 1 cut the file, 2 append (mod 3)
//   2 u32  offset, taken mod (file size + 256) (for a cut: mod size + 1)
//   6 u8   n, then n bytes to write (none for a cut)
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/members.h"
#include "bbsdata/message_base.h"
#include "common/bytes.h"
#include "download/download.h"
#include "download/packet_writers.h"
#include "download/progress.h"
#include "fuzz_support.h"

namespace owlgate::fuzz::message_base {

// Open defect, kept out of the way so the run explores everything else:
// the scan and both writers look up every number from the caller's
// lastread + 1 to the BaseHeader's LastNumber, so a damaged LastNumber far
// past the base (or a lastread far below it) makes one download take hours.
// Here LastNumber (.HDR byte 12 + 95) stays <= kNumberBound and every
// lastread (.MBR record byte 49) >= -kNumberBound; the regression input
// tests/fuzz_corpus/open/message_base/scan_last_number_2e31 keeps
// the defect itself in view.
inline constexpr int32_t kNumberBound = 400;

inline void ClampI32(std::string& f, size_t at, int32_t low, int32_t high) {
  if (f.size() < at + 4) return;
  MutableBytes b(reinterpret_cast<uint8_t*>(f.data()), f.size());
  const int32_t v = GetI32(b, at);
  if (v < low) PutI32(b, at, low);
  if (v > high) PutI32(b, at, high);
}

inline void BoundNumberRange(std::string& hdr, std::string& mbr) {
  ClampI32(hdr, 12 + 95, INT32_MIN, kNumberBound);
  for (size_t r = 24; r + kMemberRecordSize <= mbr.size(); r += kMemberRecordSize)
    ClampI32(mbr, r + 49, -kNumberBound, INT32_MAX);
}

inline void ApplyEdits(SampleBbs& bbs, const uint8_t* data, size_t size,
                       bool bound_numbers = true) {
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
  if (bound_numbers) BoundNumberRange(files[0], files[2]);
  for (int i = 0; i < 3; ++i) bbs.Replace(names[i], files[i]);
}

inline void RunWith(const uint8_t* data, size_t size, bool bound_numbers) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  ApplyEdits(bbs, data, size, bound_numbers);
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

inline void Run(const uint8_t* data, size_t size) { RunWith(data, size, true); }

}  // namespace owlgate::fuzz::message_base

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::message_base::Run(data, size);
  return 0;
}
#endif
