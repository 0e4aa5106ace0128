// Subboard members: the .MBR tree keyed by upper-case member name, and the
// caller's lastread in it.
#include "bbsdata/members.h"

#include <algorithm>
#include <vector>

#include "bbsdata/dates.h"
#include "common/text.h"
#include "sharedfile/file_locks.h"
#include "sharedfile/member_tree.h"

namespace owlgate {
namespace {

// The record buffer for f: its record size, never less than the 128 bytes
// the codec reads.
std::vector<uint8_t> RecordBuffer(const SharedFile& f) {
  return std::vector<uint8_t>(std::max<size_t>(f.RecordSize, kMemberRecordSize), 0);
}

std::vector<uint8_t> KeyFor(const SharedFile& f, std::string_view name) {
  std::vector<uint8_t> key = RecordBuffer(f);
  PutShortString(key, kMemberNameOffset, kMemberNameCapacity, MemberKey(name));
  return key;
}

void ReadRecordOf(SharedFile& f, MemberRecord& member, int32_t r) {
  if (r <= 0) return;
  std::vector<uint8_t> buffer = RecordBuffer(f);
  ReadRecord(f, r, buffer);
  member = DecodeMemberRecord(buffer);
}

void WriteRecordOf(SharedFile& f, const MemberRecord& member, int32_t r) {
  if (r <= 0) return;
  std::vector<uint8_t> buffer = RecordBuffer(f);
  // A file with longer records keeps the bytes past the 128 the door knows.
  if (f.RecordSize > kMemberRecordSize) ReadRecord(f, r, buffer);
  EncodeMemberRecord(member, buffer);
  WriteRecord(f, r, buffer);
}

}  // namespace

MemberRecord DecodeMemberRecord(Bytes r) {
  std::vector<uint8_t> padded;
  r = WholeRecord(r, kMemberRecordSize, padded);
  MemberRecord m;
  std::copy_n(r.begin(), kMemberRecordSize, m.Raw.begin());
  m.Status = GetU8(r, 0);
  m.Left = GetI32(r, 1);
  m.Right = GetI32(r, 5);
  m.Name = GetShortString(r, kMemberNameOffset, kMemberNameCapacity);
  std::copy_n(r.begin() + kMemberJoinDateOffset, 3, m.JoinDate.begin());
  std::copy_n(r.begin() + kMemberSecondDateOffset, 3, m.SecondDate.begin());
  m.LastRead = GetI32(r, kMemberLastReadOffset);
  m.FirstPersonal = GetI32(r, kMemberFirstPersonalOffset);
  m.LastPersonal = GetI32(r, kMemberLastPersonalOffset);
  return m;
}

void EncodeMemberRecord(const MemberRecord& m, MutableBytes r) {
  std::copy(m.Raw.begin(), m.Raw.end(), r.begin());
  PutU8(r, 0, m.Status);
  PutI32(r, 1, m.Left);
  PutI32(r, 5, m.Right);
  PutShortStringIfChanged(r, kMemberNameOffset, kMemberNameCapacity, m.Name);
  std::copy(m.JoinDate.begin(), m.JoinDate.end(), r.begin() + kMemberJoinDateOffset);
  std::copy(m.SecondDate.begin(), m.SecondDate.end(), r.begin() + kMemberSecondDateOffset);
  PutI32(r, kMemberLastReadOffset, m.LastRead);
  PutI32(r, kMemberFirstPersonalOffset, m.FirstPersonal);
  PutI32(r, kMemberLastPersonalOffset, m.LastPersonal);
}

std::string MemberKey(std::string_view name) {
  return UpperStr(name.substr(0, kMemberNameCapacity));
}

int MemberNameCompare(Bytes key, Bytes node) {
  const std::string k = GetShortString(key, kMemberNameOffset, kMemberNameCapacity);
  const std::string n = GetShortString(node, kMemberNameOffset, kMemberNameCapacity);
  const int c = k.compare(n);  // byte order; a proper prefix sorts first
  return c < 0 ? kTreeLess : c == 0 ? kTreeEqual : kTreeGreater;
}

int32_t FindMember(SharedFile& mbr, std::string_view name, MemberRecord& member) {
  if (!mbr.Open) return 0;
  std::vector<uint8_t> key = KeyFor(mbr, name);
  const TreeSearchResult s = TreeSearch(mbr, key, MemberNameCompare);
  if (s.Result != kTreeEqual) return 0;
  ReadRecordOf(mbr, member, s.Found);
  return s.Found;
}

void ReadMember(SharedFile& mbr, MemberRecord& member, int32_t r) {
  if (mbr.Open) ReadRecordOf(mbr, member, r);
}

void WriteMember(SharedFile& mbr, const MemberRecord& member, int32_t r) {
  if (mbr.Open) WriteRecordOf(mbr, member, r);
}

int32_t JoinSubboard(SharedFile& mbr, const UserRecord& user, MemberRecord& member) {
  if (!mbr.Open) return 0;
  member = MemberRecord{};
  // Stored in the key's form: a name kept in mixed case would never be
  // found again, and a second join would add a second record.
  member.Name = MemberKey(user.Name);
  GetDateBytes(member.JoinDate.data());
  member.SecondDate = member.JoinDate;
  std::vector<uint8_t> buffer = RecordBuffer(mbr);
  EncodeMemberRecord(member, buffer);
  const int32_t r = TreeInsert(mbr, buffer, MemberNameCompare, 0);
  if (r == 0) member = DecodeMemberRecord(buffer);
  return r;
}

bool UnjoinSubboard(SharedFile& mbr, std::string_view name) {
  if (!mbr.Open) return false;
  // The lookup, the unlink and the free run under one hold of the lock, so
  // no other node can delete or reuse the record in between (freeing a
  // record twice would corrupt the free list).
  HeaderLock lock(mbr);
  if (!lock.held()) return false;
  MemberRecord local;
  const int32_t r = FindMember(mbr, name, local);
  bool removed = false;
  if (r != 0) {
    std::vector<uint8_t> key = KeyFor(mbr, name);
    if (TreeDelete(mbr, key, MemberNameCompare) == r) {
      FreeRecord(mbr, r);
      removed = true;
    }
  }
  lock.Release();
  return removed;
}

CallerMembership FindCallerMembership(SharedFile& mbr, std::string_view name) {
  CallerMembership membership;
  membership.Number = FindMember(mbr, name, membership.Record);
  return membership;
}

void SetLastRead(SharedFile& mbr, CallerMembership& membership, int32_t n) {
  if (membership.Number <= 0 || !mbr.Open) return;
  const HeaderLock lock(mbr);
  if (!lock.held()) return;
  // Re-read under the lock: another node may have moved it meanwhile, or
  // unjoined the caller and handed the record to another member.
  MemberRecord now;
  ReadRecordOf(mbr, now, membership.Number);
  if (now.Status == kRecordStatusFree || now.Name != membership.Record.Name) {
    membership.Number = 0;
    return;
  }
  membership.Record = now;
  if (membership.Record.LastRead != n) {
    membership.Record.LastRead = n;
    WriteRecordOf(mbr, membership.Record, membership.Number);
  }
}

platform::DosStatus CreateMemberFile(std::string_view dos_name) {
  return CreateTreeFile(dos_name, kMemberRecordSize);
}

}  // namespace owlgate
