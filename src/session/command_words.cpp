/*
 * Looks for SWAP and TIME in the door's first command words and composes warnings for the words
 * that go unused. Both functions keep to the same limits, three words and 255 characters, but
 * ParseCommandWords searches the joined line while CommandWordWarnings works out each word's place
 * in it.
 */
#include "session/command_words.h"

#include <cstdint>

#include "common/text.h"

namespace owlgate {

namespace {

constexpr size_t kWordsLooked = 3;
constexpr size_t kMaxLine = 255;
// Characters of an unknown word a warning shows.
constexpr size_t kShownWord = 40;

// Takes its own copy, because UpperInPlace changes the text.
bool HoldsAWord(std::string text) {
  UpperInPlace(text);
  return text.find("SWAP") != std::string::npos || text.find("TIME") != std::string::npos;
}

// The word quoted, printable bytes only, cut past kShownWord.
std::string Quoted(const std::string& word) {
  std::string out = "\"";
  for (char c : word.substr(0, kShownWord)) {
    const auto b = static_cast<uint8_t>(c);
    out.push_back(b < 0x20 || b >= 0x7F ? '?' : c);
  }
  if (word.size() > kShownWord) out += "...";
  return out + "\"";
}

}  // namespace

std::vector<std::string> CommandWordWarnings(const std::vector<std::string>& words) {
  std::vector<std::string> lines;
  size_t start = 0;  // where the word begins in the joined line
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (i >= kWordsLooked) {
      if (!word.empty())
        lines.push_back("warning: " + Quoted(word) +
                        " on the command line is ignored: the door reads only its first " +
                        std::to_string(kWordsLooked) + " words");
      continue;
    }
    // Only the part of the word within the first 255 characters counts: with start at 250, five
    // characters are looked at, and a SWAP beginning after them does not prevent the warning.
    const std::string seen = start < kMaxLine ? word.substr(0, kMaxLine - start) : "";
    // The extra one is the joining blank; an empty word takes it too, as in ParseCommandWords.
    start += word.size() + 1;
    if (word.empty() || HoldsAWord(seen)) continue;
    lines.push_back("warning: " + Quoted(word) +
                    " on the command line is not a word the door knows (SWAP, TIME; "
                    "owlgate --help lists them); it is ignored");
  }
  return lines;
}

CommandWords ParseCommandWords(const std::vector<std::string>& words) {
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
