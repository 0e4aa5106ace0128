/*
 * Brings the caller's subboard memberships in line with the area list of an uploaded packet.
 * ApplyOfflineConfig reads the .PDQ and turns to the .OLC only when no .PDQ can be opened. Either
 * file is reduced to a set of wanted names, and ApplyToTable then goes through the door's subboard
 * table, where ChangeMembership joins or leaves each one. Since a name not in the set means
 * leaving, nothing is applied unless the file announces area changes. Subboards outside the table
 * are not touched.
 */
#include "upload/offline_config.h"

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/user_file.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "msgbase/message_base.h"
#include "platform/file.h"
#include "terminal/output.h"
#include "upload/offline_config_file.h"
#include "upload/reply_files.h"

namespace owlgate {
namespace {

// Tags read per call (the file may hold any number of them).
constexpr size_t kTagsPerRead = 1024;
// .OLC lines are short; a longer one is skipped.
constexpr size_t kOlcLineMax = 255;

// Reads the tags after the header and keeps those naming a subboard.
WantedAreas ReadWantedAreas(platform::DosFile& file, int64_t size) {
  WantedAreas wanted;
  // FindSubboard accepts a tag exactly when the list holds that name, so
  // one set of the names answers for every tag in constant time.
  std::unordered_set<std::string> names;
  // The list must have been loaded by the caller of this function, or no tag would match.
  for (const SubboardEntry& e : SubboardList()) names.insert(e.Name);
  // Leftover bytes shorter than a tag are ignored. A file no longer than its header gives 0 or
  // less, and the loop does not run.
  int64_t left = (size - static_cast<int64_t>(kPdqHeaderSize)) / static_cast<int64_t>(kPdqTagSize);
  std::vector<uint8_t> chunk;
  while (left > 0) {
    // The last read takes just what is left: 2500 tags are read as 1024, 1024 and 452.
    const size_t tags =
        left < static_cast<int64_t>(kTagsPerRead) ? static_cast<size_t>(left) : kTagsPerRead;
    chunk.resize(tags * kPdqTagSize);
    if (!ReadExact(file, chunk.data(), chunk.size())) break;
    for (size_t t = 0; t < tags; ++t) {
      const std::string tag = PdqTagName(Bytes(chunk).subspan(t * kPdqTagSize, kPdqTagSize));
      if (tag.size() <= kSubboardNameCapacity && names.count(tag) != 0) wanted.Add(tag);
    }
    left -= static_cast<int64_t>(tags);
  }
  return wanted;
}

void ApplyToTable(const SubboardTable& table, const UserRecord& caller, const WantedAreas& wanted,
                  ImportSummary* summary) {
  for (int k = 1; k <= table.Count(); ++k) {
    const std::string name = table.Entry(k).Name;
    ChangeMembership(caller, name, wanted.Contains(name), summary);
  }
}

}  // namespace

// Returns true only if the membership really changed. A caller already in the wanted state gets no
// message and no count, so applying the same configuration twice changes nothing the second time.
bool ChangeMembership(const UserRecord& caller, const std::string& name, bool join,
                      ImportSummary* summary) {
  if (FindExactSubboard(name) == nullptr) return false;
  MessageBase base;
  if (!OpenMessageBase(base, name, kBasePartMembers)) return false;
  bool changed = false;
  // Without access to the subboard the caller is neither joined nor removed.
  if (CanAccessSubboard(FindExactSubboard(name), caller.Rights())) {
    MemberRecord member;
    const bool is_member = FindMember(base.Mbr, caller.Name, member) > 0;
    // The membership test comes before JoinSubboard, so a caller who is already a member is not
    // added again.
    if (join && !is_member && JoinSubboard(base.Mbr, caller, member) > 0) {
      PrintLine(name + "... joining");
      changed = true;
    } else if (!join && is_member && UnjoinSubboard(base.Mbr, caller.Name)) {
      PrintLine(name + "... unjoining");
      changed = true;
    }
  }
  // Every path after a successful open comes through here, so an early return added above would
  // leave the base open.
  CloseMessageBase(base);
  // The summary is optional: with a null pointer the change is made but not counted.
  if (changed && summary != nullptr) summary->MembershipChanged(join);
  return changed;
}

void ShowScanningNewConfiguration() {
  PrintLine("");
  SetColor(kLightCyan);
  PrintLine("Scanning your new configuration...");
  PrintLine("");
  // Stays set for the joining and unjoining lines that follow.
  SetColor(kCyan);
}

namespace {

// The .OLC, read when the packet has no .PDQ.
void ApplyOlc(const SubboardTable& table, const UserRecord& caller, ImportSummary* summary) {
  platform::DosFile file;
  if (!OpenPlainFile(Config().WorkDir, Config().PacketId + ".OLC", file)) return;
  LoadSubboardList();
  std::unordered_set<std::string> names;
  for (const SubboardEntry& e : SubboardList()) names.insert(e.Name);
  // The reader calls this to learn whether a tag names a subboard. It holds names by reference, so
  // the set must outlive the reader.
  OlcReader olc([&](const std::string& tag) {
    return tag.size() <= kSubboardNameCapacity && names.count(tag) != 0;
  });
  ForEachTextLine(file, kOlcLineMax, [&](std::string_view line) { olc.Line(line); });
  file.Close();
  // Known only after the last line has been read, so no membership is changed while the file is
  // still being scanned.
  if (!olc.area_changes()) return;
  ShowScanningNewConfiguration();
  ApplyToTable(table, caller, olc.wanted(), summary);
}

}  // namespace

void ApplyOfflineConfig(const SubboardTable& table, const UserRecord& caller,
                        ImportSummary* summary) {
  platform::DosFile file;
  // Once a .PDQ opens it decides alone: a short header or a missing flag below ends the work
  // without trying the .OLC.
  if (!OpenPlainFile(Config().WorkDir, Config().PacketId + ".PDQ", file)) {
    ApplyOlc(table, caller, summary);
    return;
  }
  // The size of the whole file, header included; ReadWantedAreas subtracts the header itself and
  // reads on from just behind it.
  const int64_t size = FileSize(file);
  std::array<uint8_t, kPdqHeaderSize> header{};
  if (!ReadExact(file, header.data(), header.size())) return;
  if ((PdqFlags(header) & kPdqFlagAreaChanges) == 0) return;
  ShowScanningNewConfiguration();

  // Must come before ReadWantedAreas, which compares the tags with the loaded list.
  LoadSubboardList();
  const WantedAreas wanted = ReadWantedAreas(file, size);
  file.Close();
  ApplyToTable(table, caller, wanted, summary);
}

}  // namespace owlgate
