#include "upload/offline_config_file.h"

#include <algorithm>

#include "terminal/text.h"

namespace owlgate {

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

bool WantedAreas::Contains(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

}  // namespace owlgate
