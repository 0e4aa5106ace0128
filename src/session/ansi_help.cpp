/*
 * Turns one plain help line into a positioned, coloured string by finding where its label, topic
 * and explanation begin.
 */
#include "session/ansi_help.h"

#include "session/screen_art.h"
#include "terminal/output.h"

namespace owlgate {

std::string AnsiHelpLine(int row, std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::string s = art::At(row, static_cast<int>(first) + 1);
  std::string_view rest = line.substr(first);
  if (rest.front() == '<') {
    // For "<D>   -   Get: mail" dash is 6, topic 10 and colon 13, which gives the label with its
    // blanks, then "Get:", then " mail".
    const size_t dash = rest.find('-');
    const size_t topic = rest.find_first_not_of(' ', dash + 1);
    const size_t colon = rest.find(':', topic);
    s += art::Paint(kLightCyan, rest.substr(0, topic));
    s += art::Paint(kGreen, rest.substr(topic, colon + 1 - topic));
    s += art::Paint(kCyan, rest.substr(colon + 1));
  } else {
    s += art::Paint(kCyan, rest);
  }
  return s;
}

}  // namespace owlgate
