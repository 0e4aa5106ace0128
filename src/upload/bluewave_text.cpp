/*
 * Turns a DOS text file into the cleaned lines of a message. The chunk overload splits the bytes
 * at line ends, collects each line raw and passes it to CleanBlueWaveLine; the string_view
 * overload feeds memory through the same loop. Reading stops at Ctrl-Z, the end of the source,
 * max_lines or the byte budget, whichever comes first.
 */
#include "upload/bluewave_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace owlgate {

namespace {
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kTab = 0x09;
constexpr size_t kTabWidth = 7;
}  // namespace

std::string CleanBlueWaveLine(std::string_view raw) {
  std::string out;
  for (char ch : raw) {
    if (out.size() >= kBlueWaveLineWidth) break;
    const auto b = static_cast<uint8_t>(ch);
    if (b == kTab) {
      out.append(kTabWidth, ' ');
    } else if (b >= 0x20) {
      out.push_back(ch);
    }
  }
  // A TAB is appended whole, so a line of 75 characters grows to 82 and is cut back to 76 here.
  if (out.size() > kBlueWaveLineWidth) out.resize(kBlueWaveLineWidth);
  return out;
}

std::vector<std::string> ReadBlueWaveText(const ChunkSource& source, size_t max_lines) {
  std::vector<std::string> lines;
  std::string raw;
  bool in_line = false;   // bytes of an unfinished line have been seen
  bool after_cr = false;  // the previous byte ended a line with CR
  std::array<uint8_t, 16384> chunk;
  bool ended = false;
  size_t budget = kBlueWaveTextReadCap;
  while (!ended && lines.size() < max_lines && budget > 0) {
    // The outer min keeps the unsigned budget from wrapping below zero if a source reports more
    // than it was asked for.
    const size_t got = std::min(source(chunk.data(), std::min(chunk.size(), budget)), budget);
    if (got == 0) break;
    budget -= got;
    for (size_t i = 0; i < got && lines.size() < max_lines; ++i) {
      const uint8_t b = chunk[i];
      if (b == kCtrlZ) {
        ended = true;
        break;
      }
      // after_cr outlives the chunk, so a CR LF pair split between two reads still ends one line.
      if (b == '\n' && after_cr) {  // the LF of a CR LF pair
        after_cr = false;
        continue;
      }
      after_cr = false;
      if (b == '\r' || b == '\n') {
        lines.push_back(CleanBlueWaveLine(raw));
        raw.clear();
        in_line = false;
        after_cr = b == '\r';
        continue;
      }
      in_line = true;
      if (raw.size() < kBlueWaveRawLineCap) raw.push_back(static_cast<char>(b));
    }
  }
  // A last line without a line end is kept; after a final CR LF in_line is false and no empty line
  // is added.
  if (in_line && lines.size() < max_lines) lines.push_back(CleanBlueWaveLine(raw));
  return lines;
}

std::vector<std::string> ReadBlueWaveText(std::string_view contents, size_t max_lines) {
  size_t pos = 0;
  return ReadBlueWaveText(
      [&](uint8_t* buffer, size_t size) {
        const size_t n = std::min(size, contents.size() - pos);
        std::memcpy(buffer, contents.data() + pos, n);
        pos += n;
        return n;
      },
      max_lines);
}

}  // namespace owlgate
