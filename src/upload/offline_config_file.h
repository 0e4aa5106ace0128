// The offline configuration of a Blue Wave reply packet, <id>.PDQ, and the
// list of wanted areas read from it.
//
//      0  678  header (keywords, filters, macros...); only its flags word
//              is read:
//    676    2  flags: 0004h = the area list below is a new subscription
//              list; readers also send a .PDQ for their other settings,
//              with the bit clear, and then the list must not be applied
//    678 21*t  t area tags (t = (size - 678) div 21; a partial tag at the
//              end is ignored), each ended by its first NUL or 21 bytes long
//
// <id>.OLC, the text form newer readers write in place of the .PDQ:
//   [Global Mail Host Configuration]   (or [Global Mail Host Information])
//   AreaChanges = ON
//   [GENERAL]                          one section per wanted area tag
//   Scan = All                         (optional; not used by this door)
// Section names and keys in any letter case, blanks around '=' and inside
// the brackets allowed. The list is applied only when AreaChanges is ON
// (or YES, TRUE), as with the .PDQ flag.
#ifndef OWLGATE_UPLOAD_OFFLINE_CONFIG_FILE_H_
#define OWLGATE_UPLOAD_OFFLINE_CONFIG_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kPdqHeaderSize = 678;
inline constexpr size_t kPdqFlagsOffset = 676;
inline constexpr uint16_t kPdqFlagAreaChanges = 0x0004;
inline constexpr size_t kPdqTagSize = 21;

inline constexpr size_t kWantedAreaCapacity = 500;
inline constexpr size_t kWantedNameCap = 8;

// The flags word of a header. REQUIRES header.size() >= kPdqHeaderSize.
uint16_t PdqFlags(Bytes header);
// A tag's text up to its first NUL, blanks removed at both ends, letters a
// to z upper-cased. REQUIRES tag.size() >= kPdqTagSize.
std::string PdqTagName(Bytes tag);

// Up to 500 subboard names, in the order they were accepted; once full,
// every further name replaces the 500th.
class WantedAreas {
 public:
  void Add(std::string_view name);
  bool Contains(std::string_view name) const;
  size_t size() const { return names_.size(); }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// Reads an .OLC line by line (lines without their CR LF). Section names
// other than the global one are trimmed and upper-cased like .PDQ tags and
// added to the wanted areas when `accept` takes them.
class OlcReader {
 public:
  explicit OlcReader(std::function<bool(const std::string&)> accept) : accept_(std::move(accept)) {}
  void Line(std::string_view line);
  bool area_changes() const { return area_changes_; }
  const WantedAreas& wanted() const { return wanted_; }

 private:
  std::function<bool(const std::string&)> accept_;
  WantedAreas wanted_;
  bool in_global_ = false;
  bool area_changes_ = false;
};

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_OFFLINE_CONFIG_FILE_H_
