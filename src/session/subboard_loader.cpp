/*
 * Turns the text file of subboard names into the door's table. LoadSubboardTable reads it through
 * ReadSubboardTable, which loads the BBS's own subboard list first, because BuildSubboardTable has
 * each name checked against it. BuildSubboardTable opens no file and prints nothing itself: the
 * name check and the reporting of skipped lines are passed in as functions. An unreadable file
 * ends the door, while an unknown name costs only its own line.
 */
#include "session/subboard_loader.h"

#include "bbsdata/subboard_list.h"
#include "common/text.h"
#include "door/door_log.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

constexpr size_t kMaxLine = 255;
constexpr char kCtrlZ = '\x1A';
constexpr char kSubboardFile[] = "OWLGATE.SUB";
// Characters of a skipped name an operator's line shows.
constexpr size_t kShownName = 40;

// A name from the file as an operator's line shows it: printable bytes
// only (a control byte is "?"), cut with "..." past kShownName.
std::string Shown(const std::string& name) {
  std::string out;
  for (char c : name.substr(0, kShownName)) {
    const auto b = static_cast<uint8_t>(c);
    // Compared as unsigned, so bytes from 0x80 up do not count as negative and pass through
    // unchanged.
    out.push_back(b < 0x20 || b == 0x7F ? '?' : c);
  }
  if (name.size() > kShownName) out += "...";
  return out;
}

std::string CleanLine(std::string_view raw) {
  // The CR goes first; left in place, it would shield the blanks before it from the trim below.
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  // The cut comes before the trim, so leading blanks count towards the 255.
  std::string line(raw.substr(0, kMaxLine));
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = line.find_last_not_of(" \t");
  line = line.substr(first, last - first + 1);
  UpperInPlace(line);
  return line;
}

}  // namespace

void BuildSubboardTable(std::string_view text,
                        const std::function<bool(const std::string&)>& exact_name,
                        SubboardTable& table, const SkippedSubboardLine& skipped) {
  // Emptied first, so that loading again replaces the old entries and does not add to them.
  table.Entries.clear();
  table.Scanned = false;
  // Ctrl-Z is the DOS end-of-text mark; whatever follows the first one is ignored.
  if (const size_t eof = text.find(kCtrlZ); eof != std::string_view::npos)
    text = text.substr(0, eof);
  // Counts blank lines too, so a reported number matches the line seen in an editor.
  for (int number = 1; !text.empty(); ++number) {
    const size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    const std::string name = CleanLine(raw);
    if (table.Entries.size() >= static_cast<size_t>(kSubboardTableCapacity)) {
      // The empty name is the signal for a full table. It cannot be mistaken for an unknown name,
      // as blank lines are passed over before that report.
      if (!name.empty() && skipped) skipped(number, "");
      break;
    }
    if (name.empty()) continue;
    if (!exact_name(name)) {
      if (skipped) skipped(number, name);
      continue;
    }
    SubboardTableEntry entry;
    entry.Name = name;
    // Entries keep the order of the file, and a name listed twice gets two entries.
    table.Entries.push_back(std::move(entry));
  }
}

bool ReadSubboardTable(SubboardTable& table) {
  std::string text;
  const std::string where =
      std::string(kSubboardFile) + " (" + platform::HostPathForMessage(kSubboardFile) + ")";
  if (const int err = platform::ReadWholeFile(kSubboardFile, text); err != platform::kDosOk) {
    // The caller's screen stays the door's own warning; the operator and
    // the log learn which file is missing and where it was looked for.
    const std::string what = where + ": cannot open the list of subboards the door offers: " +
                             platform::DosErrorText(err) +
                             " (write one subboard name per line, as SUBBOARD.SL2 names them)";
    platform::OperatorMessage("owlgate: " + what);
    LogNodeLine(what);
    return false;
  }
  LoadSubboardList();
  BuildSubboardTable(
      text, [](const std::string& name) { return FindExactSubboard(name) != nullptr; }, table,
      [&where](int line, const std::string& name) {
        const std::string text =
            name.empty() ? where + " line " + std::to_string(line) + ": the door offers at most " +
                               std::to_string(kSubboardTableCapacity) +
                               " subboards; this line and those after it are skipped"
                         : where + " line " + std::to_string(line) + ": " + Shown(name) +
                               " is not a subboard of this BBS; skipped";
        platform::OperatorMessage("owlgate: warning: " + text);
        LogNodeLine(text);
      });
  return true;
}

// ReadSubboardTable has already told the operator and the log the cause, so only the caller's text
// is left to print.
void StopWithoutSubboardList() {
  PrintLine("MAIN/File not found! WARNING!");
  platform::Terminate(0);
}

void LoadSubboardTable(SubboardTable& table) {
  if (!ReadSubboardTable(table)) StopWithoutSubboardList();
}

}  // namespace owlgate
