/*
 * Checks a command template against the letters its kind of command fills, and reports problems as
 * text without changing the template. RulesFor supplies the one table that both PlaceholderMeaning
 * and TemplateProblems read, so a letter's meaning and its acceptance follow the same entry.
 * TemplateProblems looks for absent required letters first, then scans the text for letters left
 * unfilled.
 */
#include "common/command_placeholders.h"

#include <set>

#include "common/text.h"

namespace owlgate {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "%P, %B and %F" for the letters "PBF".
std::string ListOf(std::string_view letters) {
  std::string out;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) out += i + 1 == letters.size() ? " and " : ", ";
    out += '%';
    out += letters[i];
  }
  return out;
}

}  // namespace

const PlaceholderRules& RulesFor(CommandKind kind) {
  // Static, because callers keep the returned reference.
  static const PlaceholderRules kSend{"PBF", "F", "a send command"};
  static const PlaceholderRules kReceive{"PB", "", "a receive command"};
  static const PlaceholderRules kCompress{"FS", "FS", "a compress command"};
  static const PlaceholderRules kExtract{"FD", "FD", "an extract command"};
  switch (kind) {
    case CommandKind::kSend:
      return kSend;
    case CommandKind::kReceive:
      return kReceive;
    case CommandKind::kCompress:
      return kCompress;
    case CommandKind::kExtract:
      return kExtract;
  }
  // Reached only by a value outside the four kinds; the send rules keep the reference valid.
  return kSend;
}

std::string_view PlaceholderMeaning(CommandKind kind, char letter) {
  // Rejects by kind first, so 'S' in a send command is empty although the switch knows it.
  if (RulesFor(kind).Filled.find(letter) == std::string_view::npos) return {};
  switch (letter) {
    case 'P':
      return "the caller's COM port";
    case 'B':
      return "the caller's rate";
    case 'F':
      return kind == CommandKind::kExtract ? "the reply packet" : "the packet file";
    case 'S':
      return "every file of WorkDir";
    case 'D':
      return "WorkDir, where the reply unpacks";
    default:
      return {};
  }
}

std::vector<std::string> TemplateProblems(std::string_view tmpl, CommandKind kind) {
  const PlaceholderRules& rules = RulesFor(kind);
  std::vector<std::string> problems;
  for (char letter : rules.Required) {
    const std::string placeholder = std::string("%") + letter;
    if (tmpl.find(placeholder) != std::string_view::npos) continue;
    // "%f" for "%F" is named below with the fix.
    if (tmpl.find(std::string("%") + LowerStr(std::string(1, letter))) != std::string_view::npos)
      continue;
    problems.push_back("holds no " + placeholder + " (" +
                       std::string(PlaceholderMeaning(kind, letter)) + "); " +
                       std::string(rules.What) + " needs " + ListOf(rules.Required));
  }
  std::set<std::string> named;
  // Written as i + 1 < size so an empty template cannot wrap below zero; a final lone '%' is
  // passed over.
  for (size_t i = 0; i + 1 < tmpl.size(); ++i) {
    // In "%%F" the first '%' is skipped alone, and the second still pairs with F.
    if (tmpl[i] != '%' || !IsAsciiLetter(tmpl[i + 1])) continue;
    const char letter = tmpl[i + 1];
    const std::string seen(tmpl.substr(i, 2));
    ++i;  // the letter is no '%'
    if (rules.Filled.find(letter) != std::string_view::npos) continue;
    // Keyed by the text as written, so "%x" and "%X" are each reported once.
    if (!named.insert(seen).second) continue;
    const char upper = UpperChar(letter);
    // For a send command "%f" gets the suggestion, but "%s" does not, since S is not filled there
    // either.
    if (upper != letter && rules.Filled.find(upper) != std::string_view::npos) {
      problems.push_back(seen + ": did you mean %" + std::string(1, upper) + "?");
    } else {
      problems.push_back(seen + ": " + std::string(rules.What) + " fills only " +
                         ListOf(rules.Filled));
    }
  }
  return problems;
}

}  // namespace owlgate
