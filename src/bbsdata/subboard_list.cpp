// The in-memory subboard list, loaded from SUBBOARD.SL2 in name order.
#include "bbsdata/subboard_list.h"

#include <algorithm>
#include <vector>

#include "bbsdata/system_config.h"
#include "common/door_context.h"
#include "sharedfile/member_tree.h"

namespace owlgate {
namespace {

// A type of its own lets DoorContext keep one list per context, looked up by type.
struct SubboardListSlot {
  std::vector<SubboardEntry> List;
};

std::vector<SubboardEntry>& List() { return DoorContext::Current().Get<SubboardListSlot>().List; }

// The level and all the required flags must both be met, unless the caller is at kSysopLevel. A
// level 254 caller therefore passes even an entry that asks for level 255 or for flags the caller
// lacks.
bool PassesTest(const SubboardEntry* entry, FlagSet required, const AccessRights& rights) {
  if (entry == nullptr) return false;
  if (entry->AccessLevel <= rights.Level && HasAllFlags(rights.Flags, required)) return true;
  return rights.Level >= kSysopLevel;
}

}  // namespace

SubboardEntry DecodeSubboardRecord(Bytes r) {
  std::vector<uint8_t> padded;
  r = WholeRecord(r, kSubboardRecordMinimumSize, padded);
  SubboardEntry e;
  e.Name = GetShortString(r, kSubboardNameOffset, kSubboardNameCapacity);
  e.Directory = GetShortString(r, kSubboardDirectoryOffset, kSubboardDirectoryCapacity);
  // The fields adjoin: the length byte at 67 and 40 characters fill 67 to 107, and the access
  // level starts at 108. A larger capacity would run into it.
  e.Description = GetShortString(r, kSubboardDescriptionOffset, kSubboardDescriptionCapacity);
  e.AccessLevel = GetU16(r, kSubboardAccessLevelOffset);
  e.AccessFlags = GetU32(r, kSubboardAccessFlagsOffset);
  e.postFlags = GetU32(r, kSubboardPostFlagsOffset);
  return e;
}

// To change a stored record, read it into the buffer first, or its links and unknown bytes are
// lost. A new record starts from a zeroed buffer, as in AddSubboard.
void EncodeSubboardRecord(const SubboardEntry& e, MutableBytes r) {
  PutShortStringIfChanged(r, kSubboardNameOffset, kSubboardNameCapacity, e.Name);
  PutShortStringIfChanged(r, kSubboardDirectoryOffset, kSubboardDirectoryCapacity, e.Directory);
  PutShortStringIfChanged(r, kSubboardDescriptionOffset, kSubboardDescriptionCapacity,
                          e.Description);
  PutU16(r, kSubboardAccessLevelOffset, e.AccessLevel);
  PutU32(r, kSubboardAccessFlagsOffset, e.AccessFlags);
  PutU32(r, kSubboardPostFlagsOffset, e.postFlags);
}

// Both arguments are whole records, so a search key must be a record buffer with the name at its
// offset. "AB" sorts before "ABC", and "Z" before "a".
int SubboardNameCompare(Bytes key, Bytes node) {
  const std::string k = GetShortString(key, kSubboardNameOffset, kSubboardNameCapacity);
  const std::string n = GetShortString(node, kSubboardNameOffset, kSubboardNameCapacity);
  const int c = k.compare(n);
  return c < 0 ? kTreeLess : c == 0 ? kTreeEqual : kTreeGreater;
}

void LoadSubboardList() {
  std::vector<SubboardEntry>& list = List();
  list.clear();
  SharedFile f(DataDirectory() + "SUBBOARD.SL2");
  if (!OpenShared(f)) return;
  // Records shorter than the fields the door reads are read zero-padded.
  std::vector<uint8_t> padded;
  TreeWalk(f, [&](int32_t, Bytes record) {
    // The buffer is shared by all the visits; zeroing it each time keeps the end of a longer
    // record from showing up in a shorter one. A 120-byte record gets 25 zero bytes.
    padded.assign(std::max<size_t>(record.size(), kSubboardRecordMinimumSize), 0);
    std::copy(record.begin(), record.end(), padded.begin());
    list.push_back(DecodeSubboardRecord(padded));
  });
  CloseShared(f);
}

std::vector<SubboardEntry>& SubboardList() { return List(); }

// With GAMES and GAMES2 loaded, "GAME" and "GAMES" both give GAMES, and "MES2" gives GAMES2
// through the second loop. An empty string begins every name, so it matches as soon as the list
// has an entry.
SubboardEntry* FindSubboard(std::string_view q) {
  std::vector<SubboardEntry>& list = List();
  SubboardEntry* candidate = nullptr;
  for (SubboardEntry& e : list) {
    if (std::string_view(e.Name).starts_with(q)) {
      // The first prefix match is kept; only a name as long as the query, and so equal to it, may
      // replace it.
      if (candidate == nullptr || e.Name.size() == q.size()) candidate = &e;
    }
  }
  if (candidate != nullptr) return candidate;
  for (SubboardEntry& e : list) {
    if (e.Name.find(q) != std::string::npos) return &e;
  }
  return nullptr;
}

// This relies on FindSubboard preferring the exact name to a longer one. The comparison then turns
// away prefix and substring matches: "GAME" finds GAMES but gives nullptr here.
SubboardEntry* FindExactSubboard(std::string_view name) {
  SubboardEntry* entry = FindSubboard(name);
  return entry != nullptr && entry->Name == name ? entry : nullptr;
}

bool CanAccessSubboard(const SubboardEntry* entry, const AccessRights& rights) {
  // The flags are an argument, evaluated before PassesTest can reject a null entry, hence the test
  // here.
  return PassesTest(entry, entry != nullptr ? entry->AccessFlags : 0, rights);
}

// The access level still counts, but AccessFlags do not, so a caller may pass here and fail
// CanAccessSubboard.
bool CanPostSubboard(const SubboardEntry* entry, const AccessRights& rights) {
  return PassesTest(entry, entry != nullptr ? entry->postFlags : 0, rights);
}

platform::DosStatus CreateSubboardFile(std::string_view dos_name, uint16_t record_size) {
  return CreateTreeFile(dos_name, record_size);
}

int32_t AddSubboard(SharedFile& f, const SubboardEntry& entry) {
  // Sized from the file's header: with 160-byte records, the bytes past the known fields are
  // stored as zeros.
  std::vector<uint8_t> record(std::max<size_t>(f.RecordSize, kSubboardRecordMinimumSize), 0);
  EncodeSubboardRecord(entry, record);
  return TreeInsert(f, record, SubboardNameCompare, 0);
}

}  // namespace owlgate
