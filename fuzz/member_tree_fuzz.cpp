// The keyed tree files: the input is a whole tree file, taken both as a
// subboard's .MBR (walk, search, join, leave) and as SUBBOARD.SL2 (the
// directory load and its searches). A walk never visits more nodes than
// the file holds records, and a name just joined is found again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "fuzz_support.h"
#include "msgbase/message_base.h"
#include "sharedfile/member_tree.h"

namespace owlgate::fuzz::member_tree {

// The walk on the file as any tree file; the member operations on it as
// the door opens a subboard's .MBR (which refuses geometry it cannot use).
inline void MemberFile() {
  {
    SharedFile f("TREE.MBR");
    if (!OpenShared(f)) return;
    const int32_t records = RecordCount(f);
    int32_t visits = 0;
    TreeWalk(f, [&](int32_t, Bytes) { ++visits; });
    Require(visits <= (records > 0 ? records : 0), "a walk visits at most every record once");
    CloseShared(f);
  }
  MessageBase base;
  if (!OpenMessageBaseAt(base, "", "TREE", kBasePartMembers)) return;
  MemberRecord m;
  CallerMembership caller = FindCallerMembership(base.Mbr, SampleBbs::kCaller);
  if (caller.Number > 0) SetLastRead(base.Mbr, caller, caller.Record.LastRead + 1);
  UserRecord u;
  u.Name = "Zed Newcomer";
  if (JoinSubboard(base.Mbr, u, m) > 0)
    Require(FindMember(base.Mbr, u.Name, m) > 0, "a joined member is found again");
  (void)UnjoinSubboard(base.Mbr, SampleBbs::kCaller);
  int32_t visits = 0;
  TreeWalk(base.Mbr, [&](int32_t, Bytes) { ++visits; });
  Require(visits <= RecordCount(base.Mbr), "a walk after changes stays bounded");
}

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteFile("TREE.MBR", bytes);
  RunInput([] { MemberFile(); });
  bbs.Replace("SUBBOARD.SL2", bytes);
  RunInput([] {
    LoadSubboardList();
    for (const char* name : {"GENERAL", "T", "E", ""}) (void)FindSubboard(name);
  });
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::member_tree

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::member_tree::Run(data, size);
  return 0;
}
#endif
