#include "launcher/node_config.h"

#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate::launcher {
namespace {

constexpr uint32_t kRecordLength = static_cast<uint32_t>(kSystemConfigSize);

// Holds the record's region lock for a scope.
class RecordLock {
 public:
  explicit RecordLock(platform::DosFile& f)
      : file_(f), error_(LockRegion(RegionLock::kLock, f, 0, kRecordLength)) {}
  ~RecordLock() {
    if (error_ == 0) (void)LockRegion(RegionLock::kUnlock, file_, 0, kRecordLength);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  int error() const { return error_; }

 private:
  platform::DosFile& file_;
  int error_;
};

}  // namespace

std::string NodeConfig::Describe() const {
  return "CONFIG.SL2 (" + platform::HostPathForMessage(file_.Path) + ")";
}

bool NodeConfig::Open(const std::string& node_dir, int node, std::string& error) {
  Close();
  file_.Path = AddTrailingBackslash(node_dir) + "CONFIG.SL2";
  if (!platform::FileExists(file_.Path)) {
    error = Describe() + ": cannot open node " + std::to_string(node) +
            "'s system configuration: file not found";
    return false;
  }
  if (!OpenSharedBytes(file_)) {
    error = Describe() + ": cannot open node " + std::to_string(node) + "'s system configuration";
    return false;
  }
  int64_t size = 0;
  if (const int e = file_.File.Size(size); e != platform::kDosOk) {
    error = Describe() +
            ": cannot read the size of the system configuration: " + platform::DosErrorText(e);
    Close();
    return false;
  }
  if (size != static_cast<int64_t>(kSystemConfigSize)) {
    error = Describe() + ": cannot use the system configuration: it is " + std::to_string(size) +
            " bytes long, not " + std::to_string(kSystemConfigSize);
    Close();
    return false;
  }
  // A handle the host opened read-only cannot take a write lock: find that
  // out with one try instead of after the lock's retries.
  const int probe = file_.File.Lock(0, 1);
  if (probe == platform::kDosOk) (void)file_.File.Unlock(0, 1);
  if (probe == platform::kDosAccessDenied) {
    error = Describe() + ": cannot write the caller into the system configuration: " +
            platform::DosErrorText(probe);
    Close();
    return false;
  }
  std::vector<uint8_t> record(kSystemConfigSize, 0);
  {
    RecordLock lock(file_.File);
    if (lock.error() != 0) {
      error = Describe() +
              ": cannot lock the system configuration: " + platform::DosErrorText(lock.error());
      Close();
      return false;
    }
    ReadBytes(file_, 0, record.size(), record.data());
  }
  config_ = DecodeSystemConfig(record);
  if (config_.Version < kMinimumConfigVersion) {
    error = Describe() + ": cannot use the system configuration: its version is " +
            std::to_string(config_.Version) + ", below " + std::to_string(kMinimumConfigVersion);
    Close();
    return false;
  }
  if (config_.NodeNumber != node) {
    error = Describe() + ": holds node " + std::to_string(config_.NodeNumber) + ", not node " +
            std::to_string(node) + "; each node directory needs its own node's CONFIG.SL2";
    Close();
    return false;
  }
  return true;
}

bool NodeConfig::Write(const CallerFields& fields, std::string& error) {
  RecordLock lock(file_.File);
  if (lock.error() != 0) {
    error = Describe() +
            ": cannot lock the system configuration: " + platform::DosErrorText(lock.error());
    return false;
  }
  // Read again under the lock: whatever else changed in the record since
  // it was opened is kept.
  std::vector<uint8_t> record(kSystemConfigSize, 0);
  ReadBytes(file_, 0, record.size(), record.data());
  PutCallerFields(fields, record);
  // Only the caller's bytes go back, so a program that writes another part
  // of the record without the lock loses nothing either.
  for (const FieldSpan& span : kCallerFieldSpans)
    WriteBytes(file_, static_cast<int64_t>(span.Offset), span.Size, record.data() + span.Offset);
  // The fields are written and the door reads them; a failed commit only
  // leaves their surviving a crash of this host unknown, so it is named
  // (as the door's own file layer names one) and the call goes on.
  if (const int e = CommitFile(file_); e != platform::kDosOk)
    ReportFileError("COMMIT", e, file_.Path);
  config_ = DecodeSystemConfig(record);
  return true;
}

void NodeConfig::Close() { CloseShared(file_); }

}  // namespace owlgate::launcher
