// Command templates: filling %F, %D and %S into any template keeps the
// sysop's text within its limit and, while nothing was cut, gives exactly
// the line that filling the text as DOS does gives; and the line written for
// a POSIX shell, read back by the shell's quoting rules, gives the words the
// template means with each host name as literal text (the names hold any
// byte, the work directory's files hold quotes, blanks and "$").
//
// Input: the template, then "\0" and the %F value, then "\0" and the %D
// value. Template bytes are mapped onto a small alphabet of plain
// characters, quotes, blanks and the placeholders' letters, so the quoting
// rules are met often; the shell's expansions ($, `, \ ...) stay out of the
// template, as the reader below does not do them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "external/command_template.h"
#include "external/host_names.h"
#include "external/shell_text.h"
#include "fuzz_support.h"

namespace owlgate::fuzz::command_template {

// The words a POSIX shell makes of a sequence of text (read with its
// quoting: blanks, '...', "..." with \ before $ ` " \, \ outside quotes;
// text the shell would expand or take as syntax, outside '...', fails),
// literal text (added to the current word as it is) and lists (words of
// their own; a quote closing right after a list inside quotes adds no
// word, and one that opened a word just before it is taken back). False
// for an unterminated quote.
struct Segment {
  enum Kind { kText, kLiteral, kList } Kind;
  std::string Text;
  std::vector<std::string> List;
};

bool ShellWords(const std::vector<Segment>& segments, std::vector<std::string>& words) {
  std::string word;
  bool in_word = false;
  char quote = 0;
  bool fresh = false;         // a quote was opened and nothing came since
  bool word_before = false;   // the word had begun before that quote
  bool absorb_close = false;  // the next character closes the list's quote
  for (const Segment& s : segments) {
    if (s.Kind == Segment::kLiteral) {
      word += s.Text;
      in_word = true;
      fresh = absorb_close = false;
      continue;
    }
    if (s.Kind == Segment::kList) {
      if (in_word && !(quote != 0 && fresh && !word_before)) words.push_back(word);
      words.insert(words.end(), s.List.begin(), s.List.end());
      word.clear();
      in_word = false;
      fresh = false;
      absorb_close = quote != 0;
      continue;
    }
    for (size_t i = 0; i < s.Text.size(); ++i) {
      const char c = s.Text[i];
      if (absorb_close) {
        absorb_close = false;
        if (c == quote) {
          quote = 0;
          continue;
        }
        in_word = true;  // the quote is open again
      }
      fresh = false;
      if (quote == '\'') {
        if (c == '\'') {
          quote = 0;
        } else {
          word += c;
        }
      } else if (quote == '"') {
        if (c == '"') {
          quote = 0;
        } else if (c == '\\' && i + 1 < s.Text.size() &&
                   std::string("$`\"\\").find(s.Text[i + 1]) != std::string::npos) {
          word += s.Text[++i];
        } else if (c == '$' || c == '`') {
          return false;
        } else {
          word += c;
        }
      } else if (c == ' ' || c == '\t') {
        if (in_word) words.push_back(word);
        word.clear();
        in_word = false;
      } else if (c == '\'' || c == '"') {
        quote = c;
        word_before = in_word;
        in_word = true;
        fresh = true;
      } else if (c == '\\' && i + 1 < s.Text.size()) {
        word += s.Text[++i];
        in_word = true;
      } else if (std::string("$`;&|<>()*?[]#~{}=\n\\").find(c) != std::string::npos) {
        return false;
      } else {
        word += c;
        in_word = true;
      }
    }
  }
  if (quote != 0) return false;
  if (in_word) words.push_back(word);
  return true;
}

// The DOS fill: each search from the start of the text, going on after the
// inserted value, the line cut at 255 characters.
std::string DosFill(std::string text, const std::string& placeholder, const std::string& value,
                    bool& cut) {
  if (text.size() > kCommandLineCap) {
    text.resize(kCommandLineCap);
    cut = true;
  }
  for (size_t from = 0;;) {
    const size_t at = text.find(placeholder, from);
    if (at == std::string::npos) break;
    text.replace(at, placeholder.size(), value);
    if (text.size() > kCommandLineCap) {
      text.resize(kCommandLineCap);
      cut = true;
    }
    from = at + value.size();
    if (from >= text.size()) break;
  }
  return text;
}

// The work directory: files a shell would misread, and a name without an
// extension.
const std::string& WorkDirectory() {
  static const std::string dir = [] {
    const std::string d = Home() + "/work area/";
    std::filesystem::create_directories(d);
    for (const char* name : {"NEWS", "it's", "a b.txt", "$HOME", "q\"d"}) WriteFile(d + name, "x");
    return d;
  }();
  return dir;
}

inline void Run(const uint8_t* data, size_t size) {
  static const std::string kAlphabet = "ab.-/ '\"%%%FDSx";
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size && parts.size() <= 3; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  parts.resize(3);
  std::string tmpl;
  for (char c : parts[0]) tmpl += kAlphabet[static_cast<uint8_t>(c) % kAlphabet.size()];
  const std::string& packet = parts[1];
  const std::string& reply_dir = parts[2];
  const std::string work = WorkDirectory();

  FilledCommand compress(tmpl);
  compress.Fill("%F", CommandPiece::Kind::kName, packet);
  compress.Fill("%S", CommandPiece::Kind::kEveryFile, work + "*.*");
  FilledCommand extract(tmpl);
  extract.Fill("%F", CommandPiece::Kind::kName, packet);
  extract.Fill("%D", CommandPiece::Kind::kName, reply_dir);

  for (const FilledCommand* filled : {&compress, &extract}) {
    size_t counted = 0;
    for (const CommandPiece& p : filled->pieces())
      if (p.PieceKind == CommandPiece::Kind::kText) counted += p.Text.size();
    Require(counted <= kCommandLineCap, "the sysop's text stays within 255 characters");
    SplitFilledCommand split = SplitCommand(*filled);
    (void)split;
  }

  // A value holding '%', starting with a placeholder's letter or empty
  // could meet the text next to it in a placeholder that only DOS's flat
  // text sees; a name stays a name here.
  auto apart = [](const std::string& v) {
    return !v.empty() && v.find('%') == std::string::npos &&
           std::string("FDSPB").find(v[0]) == std::string::npos;
  };
  if (apart(packet) && apart(reply_dir)) {
    bool cut = false;
    const std::string dos = DosFill(DosFill(tmpl, "%F", packet, cut), "%D", reply_dir, cut);
    if (!cut) Require(extract.DosText() == dos, "pieces fill as DOS fills the text");
  }

  for (const FilledCommand* filled : {&compress, &extract}) {
    std::string text;
    if (ShellCommandText(*filled, text) != 0) continue;
    std::vector<Segment> meant;
    std::vector<std::string> names;
    for (const CommandPiece& p : filled->pieces()) {
      Require(HostNamesOf(p, names) == 0, "a name that rendered resolves");
      if (p.PieceKind == CommandPiece::Kind::kText) {
        meant.push_back({Segment::kText, p.Text, {}});
      } else if (p.PieceKind == CommandPiece::Kind::kName) {
        meant.push_back({Segment::kLiteral, names.front(), {}});
      } else {
        meant.push_back({Segment::kList, "", names});
      }
    }
    std::vector<std::string> expected;
    std::vector<std::string> got;
    const bool expected_ok = ShellWords(meant, expected);
    const bool got_ok = ShellWords({{Segment::kText, text, {}}}, got);
    Require(expected_ok == got_ok,
            "the shell line is well formed and expands nothing exactly when the template is");
    if (expected_ok) Require(expected == got, "the shell reads the words the template means");
  }
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::command_template

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::command_template::Run(data, size);
  return 0;
}
#endif
