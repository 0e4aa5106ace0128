// USER.SL2: the caller's record, read once at start-up.
#include "bbsdata/user_file.h"

#include <algorithm>

#include "bbsdata/system_config.h"
#include "common/door_context.h"
#include "platform/exit.h"

namespace owlgate {
namespace {

// Shared by the functions below; Caller is separate from the file and stays usable after it is
// closed.
struct UserFileLayer {
  SharedFile File;
  UserRecord Caller;
  bool Hooked = false;  // the closing exit hook is installed
};

UserFileLayer& Layer() { return DoorContext::Current().Get<UserFileLayer>(); }

SharedFile& TheUserFile() { return Layer().File; }

}  // namespace

UserRecord DecodeUserRecord(Bytes r) {
  std::vector<uint8_t> padded;
  // Only records below the minimum size are padded; a longer one keeps its extra bytes for Raw.
  r = WholeRecord(r, kUserRecordMinimumSize, padded);
  UserRecord u;
  u.Name = GetShortString(r, kUserNameOffset, kUserNameCapacity);
  u.AccessFlags = GetU32(r, kUserAccessFlagsOffset);
  u.SecurityLevel = GetU16(r, kUserSecurityLevelOffset);
  std::copy_n(r.begin(), std::min(r.size(), u.Raw.size()), u.Raw.begin());
  return u;
}

void EncodeUserRecord(const UserRecord& u, MutableBytes r) {
  // Raw goes first so that bytes without a field of their own survive, and the fields then
  // overwrite their places.
  std::copy_n(u.Raw.begin(), std::min(r.size(), u.Raw.size()), r.begin());
  PutShortStringIfChanged(r, kUserNameOffset, kUserNameCapacity, u.Name);
  PutU32(r, kUserAccessFlagsOffset, u.AccessFlags);
  PutU16(r, kUserSecurityLevelOffset, u.SecurityLevel);
}

void InitUserFileLayer() {
  CloseShared(TheUserFile());
  TheUserFile().Path.clear();
  CallerUser() = UserRecord{};
  if (!Layer().Hooked) {
    Layer().Hooked = true;
    platform::AddExitHook([] { CloseUserFile(); });
  }
}

bool OpenUserFile() {
  SharedFile& f = TheUserFile();
  // Closing first lets this be called again. The path depends on DataDirectory, so OpenBbsFiles
  // must have read the configuration before.
  CloseShared(f);
  f.Path = DataDirectory() + "USER.SL2";
  return OpenShared(f, kUserRecordBufferSize);
}

void CloseUserFile() { CloseShared(TheUserFile()); }

SharedFile& UserFile() { return TheUserFile(); }

void ReadUserRecord(std::array<uint8_t, kUserRecordBufferSize>& buffer, int32_t n) {
  // Cleared first, so with the file closed the caller gets zeros, not the previous record, and
  // ReadUser decodes those.
  buffer.fill(0);
  if (!TheUserFile().Open) return;
  ReadRecord(TheUserFile(), n, buffer);
}

UserRecord ReadUser(int32_t n) {
  std::array<uint8_t, kUserRecordBufferSize> buffer{};
  ReadUserRecord(buffer, n);
  return DecodeUserRecord(buffer);
}

// Returned for writing; ReadUser does not store its result here.
UserRecord& CallerUser() { return Layer().Caller; }

}  // namespace owlgate
