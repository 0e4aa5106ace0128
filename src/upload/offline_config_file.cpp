/*
 * Decodes both forms of the offline configuration from bytes or lines handed in, without opening
 * files itself. OlcReader carries the current section from one Line call to the next, so lines
 * must come in file order; accepted area tags collect in WantedAreas.
 */
#include "upload/offline_config_file.h"

#include <algorithm>

#include "common/text.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

uint16_t PdqFlags(Bytes header) { return GetU16(header, kPdqFlagsOffset); }

std::string PdqTagName(Bytes tag) {
  return UpperStr(Strip('B', ' ', GetCString(tag, 0, kPdqTagSize)));
}

void WantedAreas::Add(std::string_view name) {
  std::string cut(name.substr(0, kWantedNameCap));
  if (names_.size() < kWantedAreaCapacity) {
    names_.push_back(std::move(cut));
  } else {
    names_.back() = std::move(cut);
  }
}

// Compares exactly with names already cut to kWantedNameCap, so a name longer than 8 characters is
// never found.
bool WantedAreas::Contains(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

void OlcReader::Line(std::string_view raw) {
  const std::string_view line = Trimmed(raw);
  // The size test keeps front and back off an empty line. "[ general ]" yields the tag "GENERAL".
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    const std::string_view name = Trimmed(line.substr(1, line.size() - 2));
    in_global_ = EqualsIgnoringCase(name, "Global Mail Host Configuration") ||
                 EqualsIgnoringCase(name, "Global Mail Host Information");
    if (!in_global_) {
      const std::string tag = UpperStr(name);
      if (accept_(tag)) wanted_.Add(tag);
    }
    return;
  }
  // AreaChanges counts only inside a global section; the same key under an area tag is passed
  // over.
  if (!in_global_) return;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos ||
      !EqualsIgnoringCase(Trimmed(line.substr(0, eq)), "AreaChanges"))
    return;
  const std::string_view value = Trimmed(line.substr(eq + 1));
  // Any other value, an empty one included, turns the switch off, so the last such line decides.
  area_changes_ = EqualsIgnoringCase(value, "ON") || EqualsIgnoringCase(value, "YES") ||
                  EqualsIgnoringCase(value, "TRUE");
}

}  // namespace owlgate
