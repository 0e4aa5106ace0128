/*
 * Makes up the text of sample messages from nothing but a board number, a message index and the
 * names passed in. Each call seeds its own generator from board and index and keeps no state
 * afterwards, so a message comes out the same whatever was made before it. The index also decides
 * by remainders who writes to whom, whether the message is a reply and what shape its text has.
 * The text helpers draw from the generator they are handed, so adding or moving a draw changes all
 * text drawn after it.
 */
#include "tools/bbs/sample_content.h"

#include <array>
#include <cstdint>

namespace owlgate::bbstool {
namespace {

// Every word must begin with a lower-case ASCII letter, because Sentence capitalises by
// arithmetic. Changing the list or its length changes the generated texts.
constexpr std::array<const char*, 48> kWords = {
    "the",        "modem",   "line",     "board",   "callers",  "message", "packet",  "reader",
    "night",      "node",    "upload",   "sysop",   "thanks",   "anyone",  "know",    "about",
    "setting",    "zmodem",  "transfer", "offline", "mail",     "reply",   "door",    "works",
    "fine",       "after",   "update",   "with",    "and",      "it",      "you",     "that",
    "network",    "echo",    "weekend",  "meeting", "software", "version", "release", "tested",
    "compressed", "archive", "speed",    "baud",    "connect",  "new",     "files",   "here"};

constexpr std::array<const char*, 12> kSubjects = {
    "Welcome aboard",  "Zmodem settings",       "Offline readers",      "Weekend meeting",
    "New node online", "Archiver question",     "Packet size limits",   "Echo mail rules",
    "Modem for sale",  "Lost carrier at night", "Door update released", "Favourite BBS games"};

// A small linear congruential generator: the same text on every run.
struct Lcg {
  uint32_t State;
  uint32_t Next() {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
    // platform.
    State = State * 1103515245u + 12345u;
    // Returns 0 to 32767 from the upper bits, since the low bits of such a generator repeat after
    // short periods.
    return (State >> 16) & 0x7FFF;
  }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

std::string Sentence(Lcg& rng) {
  std::string s;
  // 5 to 13 words.
  const uint32_t words = 5 + rng.Below(9);
  for (uint32_t i = 0; i < words; ++i) {
    std::string w = kWords[rng.Below(kWords.size())];
    if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    if (!s.empty()) s.push_back(' ');
    s += w;
  }
  s += rng.Below(5) == 0 ? "?" : ".";
  return s;
}

// Sentences wrapped into lines of at most `width` characters.
std::vector<std::string> Paragraph(Lcg& rng, int sentences, size_t width) {
  std::vector<std::string> lines;
  // Declared outside the loop so that a sentence continues on the line where the one before it
  // ended.
  std::string line;
  for (int i = 0; i < sentences; ++i) {
    std::string s = Sentence(rng);
    size_t start = 0;
    while (start < s.size()) {
      size_t end = s.find(' ', start);
      if (end == std::string::npos) end = s.size();
      const std::string word = s.substr(start, end - start);
      // The 1 is the joining space. At width 70, a line of 64 takes a word of 5 (70) but not one
      // of 6 (71). A word longer than the width gets its own line without an empty one before it.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      if (!line.empty()) line.push_back(' ');
      line += word;
      start = end + 1;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A line of exactly `length` characters (a long URL-like list, as real
// messages carry when a reader does not wrap).
std::string LongLine(Lcg& rng, size_t length) {
  std::string s;
  while (s.size() < length) {
    if (!s.empty()) s += ",";
    s += kWords[rng.Below(kWords.size())];
  }
  // The loop may overshoot, so the last word can be cut.
  s.resize(length);
  return s;
}

}  // namespace

// The list of others must not be empty, since its size is used as a divisor.
SampleMessage MakeSampleMessage(int board, int index, const std::string& caller,
                                const std::vector<std::string>& others) {
  Lcg rng{static_cast<uint32_t>(board * 7919 + index * 104729 + 17)};
  SampleMessage m;
  m.From = others[static_cast<size_t>(index) % others.size()];
  // Every fifth message is mail to the caller; the others go to all.
  if (index % 5 == 2) {
    m.To = caller;
  } else if (index % 7 == 4) {
    // Mail to the next name in the list, so with two or more names nobody writes to himself. With
    // three names, message 4 goes from others[1] to others[2].
    m.To = others[static_cast<size_t>(index + 1) % others.size()];
  } else {
    m.To = "All";
  }
  const bool reply = index % 3 == 1;
  // Three messages in a row share a topic, so a reply matches the one before it. On board 1,
  // messages 3 and 4 both give 3 + 1 = 4, "New node online", the second with "Re: ".
  const std::string topic =
      kSubjects[static_cast<size_t>(board * 3 + index / 3) % kSubjects.size()];
  m.Subject = reply ? "Re: " + topic : topic;

  if (reply) {
    // A separate generator, so that quoting uses up no draws of the message's own text.
    Lcg quoted{static_cast<uint32_t>(board * 7919 + (index - 1) * 104729 + 17)};
    for (const std::string& q : Paragraph(quoted, 2, 70)) m.Lines.push_back("> " + q);
    m.Lines.push_back("");
  }
  const int kind = index % 6;
  if (kind == 3) {
    // A long message: several text blocks.
    for (int p = 0; p < 4; ++p) {
      for (const std::string& l : Paragraph(rng, 6, 76)) m.Lines.push_back(l);
      m.Lines.push_back("");
    }
  } else if (kind == 5) {
    // Lines near and at the 255-character limit, and box-drawing bytes.
    m.Lines.push_back("Here is the list I promised:");
    m.Lines.push_back(LongLine(rng, 250));
    m.Lines.push_back(LongLine(rng, 255));
    m.Lines.push_back(std::string(40, '\xC4'));
    for (const std::string& l : Paragraph(rng, 2, 72)) m.Lines.push_back(l);
  } else {
    // 1 to 4 sentences.
    for (const std::string& l : Paragraph(rng, 1 + static_cast<int>(rng.Below(4)), 72))
      m.Lines.push_back(l);
  }
  m.Lines.push_back("");
  m.Lines.push_back("--- " + m.From);
  return m;
}

}  // namespace owlgate::bbstool
