/*
 * Recognises a text configuration in two passes over the start of a file. One byte that is not
 * text rejects it at once; otherwise the lines are tried in turn until one names a known field
 * followed by an equals sign. Values are not looked at.
 */
#include "door/door_config_text.h"

#include <algorithm>
#include <string_view>

#include "common/text.h"

namespace owlgate {
namespace {

// The record's fields by the names owlgate-config gives them (tables take
// "[n]" after the name).
constexpr std::string_view kFieldNames[] = {
    "Unused0",           "WorkDir",
    "PacketId",          "SysopName",
    "BbsName",           "LocalUploadDir",
    "LocalDownloadDir",  "Unused258",
    "LogEnabled",        "ReaderFiles",
    "ProtocolNames",     "ProtocolDownloadCommands",
    "ProtocolUploadCommands", "ArchiverNames",
    "Unused952",         "ArchiverCompressCommands",
    "ArchiverExtractCommands", "NewCallerDefaultA",
    "NewCallerDefaultB", "NewCallerArchiver",
    "NewCallerProtocol",
};

bool IsTextByte(uint8_t b) { return b == '\t' || b == '\r' || b == '\n' || (b >= 0x20 && b != 0x7F); }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlankOrTab(s.front())) s.remove_prefix(1);
  return s;
}

// "Name = ...", "Name[3] = ...": a line that sets a field.
bool SetsAField(std::string_view line) {
  line = SkipBlanks(line);
  for (std::string_view name : kFieldNames) {
    if (line.size() < name.size() || !EqualsIgnoringCase(line.substr(0, name.size()), name))
      continue;
    std::string_view rest = line.substr(name.size());
    // The index itself is not checked, so "ProtocolNames[9] =" counts as well; a bracket left open
    // does not.
    if (!rest.empty() && rest.front() == '[') {
      const size_t close = rest.find(']');
      if (close == std::string_view::npos) continue;
      rest.remove_prefix(close + 1);
    }
    rest = SkipBlanks(rest);
    if (!rest.empty() && rest.front() == '=') return true;
  }
  return false;
}

}  // namespace

bool IsDoorConfigText(Bytes file_start) {
  const Bytes scanned = file_start.first(std::min(file_start.size(), kDoorConfigTextScanBytes));
  // An empty file passes this test but has no lines, so the result is still false.
  if (!std::all_of(scanned.begin(), scanned.end(), IsTextByte)) return false;
  const std::string_view text(reinterpret_cast<const char*>(scanned.data()), scanned.size());
  size_t pos = 0;
  while (pos < text.size()) {
    // Without a final line feed, find gives npos and min turns it into the text's end, so the last
    // line is tested too.
    const size_t end = std::min(text.find('\n', pos), text.size());
    if (SetsAField(text.substr(pos, end - pos))) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace owlgate
