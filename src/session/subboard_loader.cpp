#include "session/subboard_loader.h"

#include "bbsdata/subboard_list.h"
#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

constexpr size_t kMaxLine = 255;
constexpr char kCtrlZ = '\x1A';

std::string CleanLine(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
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
                        SubboardTable& table) {
  table.Entries.clear();
  table.Scanned = false;
  if (const size_t eof = text.find(kCtrlZ); eof != std::string_view::npos)
    text = text.substr(0, eof);
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (table.Entries.size() >= static_cast<size_t>(kSubboardTableCapacity)) break;
    const std::string name = CleanLine(raw);
    if (name.empty() || !exact_name(name)) continue;
    SubboardTableEntry entry;
    entry.Name = name;
    table.Entries.push_back(std::move(entry));
  }
}

void LoadSubboardTable() {
  std::string text;
  if (platform::ReadWholeFile("OWLGATE.SUB", text) != platform::kDosOk) {
    PrintLine("MAIN/File not found! WARNING!");
    platform::Terminate(0);
  }
  LoadSubboardList();
  BuildSubboardTable(
      text, [](const std::string& name) { return FindExactSubboard(name) != nullptr; }, Table());
}

}  // namespace owlgate
