#include "session/command_words.h"

#include "common/text.h"

namespace owlgate {

CommandWords ParseCommandWords(const std::vector<std::string>& words) {
  constexpr size_t kWordsLooked = 3;
  constexpr size_t kMaxLine = 255;
  std::string line;
  for (size_t i = 0; i < kWordsLooked; ++i) {
    if (i > 0) line += ' ';
    if (i < words.size()) line += words[i];
  }
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  UpperInPlace(line);
  CommandWords result;
  result.Swap = line.find("SWAP") != std::string::npos;
  result.Time = line.find("TIME") != std::string::npos;
  return result;
}

}  // namespace owlgate
