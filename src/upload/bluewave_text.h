// Reading the text file of one Blue Wave reply.
//
// A DOS text file: lines ended by CR LF (a lone CR or LF also ends a line,
// as the files of Unix readers have them), a Ctrl-Z (1Ah) ends the file.
// Of each line at most 255 bytes are read and the rest is skipped; a TAB
// becomes seven blanks, every other byte below 20h is dropped, bytes 20h to
// FFh stay; the result is cut to its first 76 characters. At most 395 lines
// are taken; later lines are ignored (never read into memory).
//
// Reading is bounded too: at most kBlueWaveTextReadCap bytes of a file are
// read, what 395 lines of 255 bytes with their CR LF take. A file longer
// than that (only lines far beyond what a message keeps can make one) is cut
// there, so a caller's huge text costs no more than a full message, however
// many records name it.
#ifndef OWLGATE_UPLOAD_BLUEWAVE_TEXT_H_
#define OWLGATE_UPLOAD_BLUEWAVE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace owlgate {

inline constexpr size_t kBlueWaveRawLineCap = 255;
inline constexpr size_t kBlueWaveLineWidth = 76;
inline constexpr size_t kBlueWaveMaxLines = 395;
inline constexpr size_t kBlueWaveTextReadCap = kBlueWaveMaxLines * (kBlueWaveRawLineCap + 2);

// TABs expanded, control bytes dropped, cut to kBlueWaveLineWidth.
std::string CleanBlueWaveLine(std::string_view raw);

// Fills `buffer` with up to `size` bytes of the file and returns how many
// (0 at the end of the file). Never asked for more than kBlueWaveTextReadCap
// bytes in all.
using ChunkSource = std::function<size_t(uint8_t* buffer, size_t size)>;

// The cleaned lines of the text, at most `max_lines`.
std::vector<std::string> ReadBlueWaveText(const ChunkSource& source,
                                          size_t max_lines = kBlueWaveMaxLines);
std::vector<std::string> ReadBlueWaveText(std::string_view contents,
                                          size_t max_lines = kBlueWaveMaxLines);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_BLUEWAVE_TEXT_H_
