// Stored message lines: ExpandLine on any stored line (at most 255 bytes,
// as its length byte allows) never grows past 255 bytes, and appending the
// expansion to a text gives the same bytes; and a line the
// writer may store (no bytes 0..6, no CR) comes back exactly after
// CompressLine and ExpandLine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "msgbase/compression.h"

namespace owlgate::fuzz::expand_line {

inline void Run(const uint8_t* data, size_t size) {
  if (size > kMaxStoredLineLength) size = kMaxStoredLineLength;
  std::string stored(reinterpret_cast<const char*>(data), size);
  std::string expanded = stored;
  ExpandLine(expanded);
  Require(expanded.size() <= kMaxStoredLineLength, "expanded line within 255 bytes");
  std::string appended = "x";
  AppendExpandedLine(stored, appended);
  Require(appended == "x" + expanded, "an appended expansion is the line expanded in place");

  std::string plain = stored;
  for (char& c : plain)
    if (static_cast<unsigned char>(c) <= 6 || c == '\r') c = ' ';
  std::string packed = plain;
  CompressLine(packed);
  Require(packed.size() <= plain.size(), "compression never grows a line");
  ExpandLine(packed);
  Require(packed == plain, "compress then expand gives the line back");
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::expand_line

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::expand_line::Run(data, size);
  return 0;
}
#endif
