// CONFIG.SL2 and NODES.SL2: found, checked and opened once at start-up.
#include "bbsdata/system_config.h"

#include <algorithm>
#include <random>
#include <vector>

#include "common/door_context.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file_ops.h"
#include "platform/find.h"
#include "platform/process.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate {
namespace {

// The state behind all the functions below, one per door context. The accessors return references
// into it, so what they show changes with the next init or open.
struct ConfigLayer {
  SystemConfig Config;
  // Empty or ending in ':' or '\' once OpenBbsFiles has normalised it, so file names are appended
  // directly.
  std::string BbsDirectory;
  platform::DosFile ConfigFile;  // CONFIG.SL2, held open until CloseBbsFiles
  SharedFile Nodes;              // NODES.SL2, a plain byte file
  // This node's record as read when the table was opened; it is not refreshed afterwards.
  std::array<uint8_t, kNodeRecordSize> NodeBuffer{};
  std::mt19937 Random;
  std::string Failure;  // why the last OpenBbsFiles returned false
  bool Hooked = false;  // the closing exit hook is installed
};

ConfigLayer& Layer() { return DoorContext::Current().Get<ConfigLayer>(); }

// `why` becomes the operator's one line before the specified text.
[[noreturn]] void VersionMismatch(const std::string& why) {
  platform::OperatorMessage("owlgate: CONFIG.SL2 (" +
                            platform::HostPathForMessage(Layer().BbsDirectory + "CONFIG.SL2") +
                            "): cannot use the system configuration: " + why);
  platform::OperatorMessage("Version mismatch -- Please run CONFIG program");
  // The files are closed before the process ends with code 1, since the version check gets here
  // with CONFIG.SL2 already open.
  CloseBbsFiles();
  platform::Terminate(1);
}

// Size of the CONFIG.SL2 found in `dir`, or -1 when there is none. Only
// plain files count (the DOS search with read-only and archive attributes).
int64_t FindConfig(const std::string& dir) {
  // The name as written is found with one call; the search finds any other
  // spelling.
  if (int64_t size = 0; platform::FileSizeAsWritten(dir + "CONFIG.SL2", size)) return size;
  std::vector<platform::FoundFile> found;
  if (platform::FindFiles(dir + "CONFIG.SL2", platform::kAttrReadOnly | platform::kAttrArchive,
                          found) != 0) {
    return -1;
  }
  for (const platform::FoundFile& f : found) {
    if ((f.Attributes & platform::kAttrDirectory) == 0) return f.Size;
  }
  return -1;
}

// The data directory comes first, then the BBS directory. Path is left at the last one tried,
// which on success is the file in use. The configuration must be decoded by then, as it supplies
// DataDirectory.
bool OpenNodes(ConfigLayer& l) {
  l.Nodes.Path = l.Config.DataDirectory + "NODES.SL2";
  if (OpenSharedBytes(l.Nodes)) return true;
  l.Nodes.Path = l.BbsDirectory + "NODES.SL2";
  return OpenSharedBytes(l.Nodes);
}

// Every node must find its record: a table shorter than NodeCount + 1
// records is extended with zeroed records (at positions no node uses yet,
// so no lock is taken). Positions are 32-bit, so no node number overflows.
void ExtendAndReadNodes(ConfigLayer& l) {
  int64_t size = 0;
  // With no size known, the zeroed records would be written over nodes
  // already in the table.
  platform::StopOnError(l.Nodes.File.Size(size));
  // Division drops a partial record at the end, which the loop then overwrites with a whole one. A
  // table three and a half records long gives c = 3; with NodeCount 4, records 3 and 4 are
  // written.
  const int64_t c = size / static_cast<int64_t>(kNodeRecordSize);
  l.NodeBuffer.fill(0);
  // The bound is inclusive because node numbers index the table directly: record 0 exists too, and
  // NodeCount is the last one needed.
  for (int64_t i = c; i <= l.Config.NodeCount; ++i) {
    WriteBytes(l.Nodes, i * static_cast<int64_t>(kNodeRecordSize), kNodeRecordSize,
               l.NodeBuffer.data());
  }
  ReadBytes(l.Nodes, static_cast<int64_t>(l.Config.NodeNumber) * kNodeRecordSize, kNodeRecordSize,
            l.NodeBuffer.data());
}

}  // namespace

SystemConfig DecodeSystemConfig(Bytes r) {
  std::vector<uint8_t> padded;
  r = WholeRecord(r, kSystemConfigSize, padded);
  SystemConfig c;
  // The whole image is kept so that EncodeSystemConfig can give back the bytes that have no field
  // here.
  c.Raw.assign(r.begin(), r.begin() + kSystemConfigSize);
  c.NodeNumber = GetU16(r, kCfgNodeNumber);
  c.NodeCount = GetU16(r, kCfgNodeCount);
  c.Version = GetU16(r, kCfgVersion);
  c.DataDirectory = GetShortString(r, kCfgDataDirectory, 255);
  c.CallerRecord = GetI32(r, kCfgCallerRecord);
  c.RemoteFlagA = GetU8(r, kCfgRemoteFlagA);
  c.RemoteFlagB = GetU8(r, kCfgRemoteFlagB);
  c.ConnectRateIndex = GetU8(r, kCfgConnectRateIndex);
  c.CallerAnsi = GetU8(r, kCfgCallerAnsi);
  c.MinutesLeft = GetU16(r, kCfgMinutesLeft);
  c.ComPort = GetU8(r, kCfgComPort);
  c.LinkParameter = GetU16(r, kCfgLinkParameter);
  c.LinkOption = GetU8(r, kCfgLinkOption);
  c.FixedRateCode = GetU8(r, kCfgFixedRateCode);
  c.DirectVideo = GetU8(r, kCfgDirectVideo);
  c.TimingMethod = GetU8(r, kCfgTimingMethod);
  return c;
}

// REQUIRES r.size() >= kSystemConfigSize. Raw goes in first and the fields over it; the other way
// round, the old bytes would undo every changed field.
void EncodeSystemConfig(const SystemConfig& c, MutableBytes r) {
  // Covers the bytes that a Raw shorter than the record does not supply.
  std::fill(r.begin(), r.begin() + kSystemConfigSize, 0);
  std::copy_n(c.Raw.begin(), std::min(c.Raw.size(), kSystemConfigSize), r.begin());
  PutU16(r, kCfgNodeNumber, c.NodeNumber);
  PutU16(r, kCfgNodeCount, c.NodeCount);
  PutU16(r, kCfgVersion, c.Version);
  // The field's capacity is not known; only the length byte and the
  // characters are written, so the bytes after them stay as they were.
  const size_t len = std::min<size_t>(c.DataDirectory.size(), 255);
  PutU8(r, kCfgDataDirectory, static_cast<uint8_t>(len));
  std::copy_n(c.DataDirectory.begin(), len, r.begin() + kCfgDataDirectory + 1);
  PutI32(r, kCfgCallerRecord, c.CallerRecord);
  PutU8(r, kCfgRemoteFlagA, c.RemoteFlagA);
  PutU8(r, kCfgRemoteFlagB, c.RemoteFlagB);
  PutU8(r, kCfgConnectRateIndex, c.ConnectRateIndex);
  PutU8(r, kCfgCallerAnsi, c.CallerAnsi);
  PutU16(r, kCfgMinutesLeft, c.MinutesLeft);
  PutU8(r, kCfgComPort, c.ComPort);
  PutU16(r, kCfgLinkParameter, c.LinkParameter);
  PutU8(r, kCfgLinkOption, c.LinkOption);
  PutU8(r, kCfgFixedRateCode, c.FixedRateCode);
  PutU8(r, kCfgDirectVideo, c.DirectVideo);
  PutU8(r, kCfgTimingMethod, c.TimingMethod);
}

// Returns the first error from creating or writing. After a failed write the file is closed but
// not removed.
platform::DosStatus WriteSystemConfigFile(std::string_view dos_name, const SystemConfig& config) {
  std::vector<uint8_t> record(kSystemConfigSize, 0);
  EncodeSystemConfig(config, record);
  platform::DosFile file;
  platform::DosStatus e = file.Create(dos_name);
  if (!e.ok()) return e;
  e = file.Write(record.data(), record.size());
  file.Close();
  return e;
}

const SystemConfig& BbsConfig() { return Layer().Config; }
std::string& BbsDirectory() { return Layer().BbsDirectory; }
const std::string& DataDirectory() { return Layer().Config.DataDirectory; }
const std::array<uint8_t, kNodeRecordSize>& NodeBuffer() { return Layer().NodeBuffer; }

// "C:\BBS" becomes "C:\BBS\". "C:" stays as it is, because a backslash would turn the drive's
// current directory into its root, and an empty string keeps meaning the current directory.
std::string AddTrailingBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != ':' && dir.back() != '\\') dir += '\\';
  return dir;
}

// Puts the layer back to its start state and may be called again. It clears BbsDirectory, so a
// directory must be set after this call and before OpenBbsFiles.
void InitSystemConfigLayer() {
  ConfigLayer& l = Layer();
  SeedBbsRandom(platform::GetClock().Ticks() ^
                static_cast<uint32_t>(platform::LocalEpochSeconds()));
  // Closing comes before the reset so that a repeated init leaves no file open from the previous
  // run.
  CloseBbsFiles();
  l.BbsDirectory.clear();
  l.Config = SystemConfig{};
  l.NodeBuffer.fill(0);
  // Hooked is not reset with the rest, so repeated calls install a single hook.
  if (!l.Hooked) {
    l.Hooked = true;
    platform::AddExitHook([] { CloseBbsFiles(); });
  }
}

// `parts` is a bit mask. The configuration is found, size-checked, opened and decoded before the
// node table, which depends on it. A missing or unopenable file returns false with the reason in
// Failure; a wrong size or an old version ends the process instead.
bool OpenBbsFiles(int parts) {
  ConfigLayer& l = Layer();
  l.Failure.clear();
  bool ok = true;
  bool config_open = false;
  if ((parts & kBbsPartConfig) != 0) {
    l.BbsDirectory = AddTrailingBackslash(l.BbsDirectory);
    int64_t size = FindConfig(l.BbsDirectory);
    std::string looked;
    // Taken before SLBBS can replace BbsDirectory, so the failure text names both places searched.
    if (size < 0) looked = platform::HostPathForMessage(l.BbsDirectory);
    // SLBBS is consulted only when no directory was given; a directory that was set but holds no
    // CONFIG.SL2 is a failure.
    if (size < 0 && l.BbsDirectory.empty()) {
      std::string env;
      if (platform::GetEnv("SLBBS", env) && !env.empty()) {
        // The cut comes before the backslash is added, so the result can be one character longer
        // than kBbsDirectoryCapacity.
        l.BbsDirectory = AddTrailingBackslash(env.substr(0, kBbsDirectoryCapacity));
        looked += " nor in SLBBS=" + env;
      } else {
        looked += ", and SLBBS is not set";
      }
      size = FindConfig(l.BbsDirectory);
    }
    if (size < 0) {
      ok = false;
      l.Failure = "CONFIG.SL2: cannot open the system configuration: not found in " + looked;
    } else {
      // Checked before opening, because the decoder reads fixed offsets and would pad a short file
      // with zeros unnoticed.
      if (size != static_cast<int64_t>(kSystemConfigSize))
        VersionMismatch("it is " + std::to_string(size) + " bytes long, not " +
                        std::to_string(kSystemConfigSize));
      if (int e = l.ConfigFile.Open(l.BbsDirectory + "CONFIG.SL2"); e != 0) {
        ok = false;
        l.Failure = "CONFIG.SL2 (" + platform::HostPathForMessage(l.BbsDirectory + "CONFIG.SL2") +
                    "): cannot open the system configuration: " + platform::DosErrorText(e);
      } else {
        config_open = true;
      }
    }
  }
  // When only the node table is asked for, this is skipped and the configuration from an earlier
  // call is used.
  if (ok && config_open) {
    std::vector<uint8_t> record(kSystemConfigSize, 0);
    int e = l.ConfigFile.Seek(0);
    if (e == 0) e = l.ConfigFile.Read(record.data(), record.size());
    platform::StopOnError(e);
    l.Config = DecodeSystemConfig(record);
    // Set before the node table is opened, so that region locks work from then on. One node needs
    // none.
    SetMultinode(l.Config.NodeCount > 1);
    if (l.Config.Version < kMinimumConfigVersion)
      VersionMismatch("its version is " + std::to_string(l.Config.Version) + ", below " +
                      std::to_string(kMinimumConfigVersion));
  }
  // With Version 0 the node table is skipped and the call can still return true.
  if (ok && (parts & kBbsPartNodes) != 0 && l.Config.Version > 0) {
    if (!OpenNodes(l)) {
      ok = false;
      l.Failure = "NODES.SL2 (" +
                  platform::HostPathForMessage(l.Config.DataDirectory + "NODES.SL2") + " or " +
                  platform::HostPathForMessage(l.BbsDirectory + "NODES.SL2") +
                  "): cannot open the node table";
    } else {
      ExtendAndReadNodes(l);
    }
  }
  // Closes both files, even a CONFIG.SL2 opened by an earlier call. Failure is left alone for
  // BbsOpenFailure.
  if (!ok) CloseBbsFiles();
  return ok;
}

const std::string& BbsOpenFailure() { return Layer().Failure; }

// Runs from init, after a failed open and again from the exit hook, so it must stand repeated
// calls. The decoded Config and NodeBuffer remain readable.
void CloseBbsFiles() {
  ConfigLayer& l = Layer();
  l.ConfigFile.Close();
  CloseShared(l.Nodes);
}

// Gives 0 to range - 1: a range of 6 yields 0 to 5. Zero and negative ranges return 0 early, as
// the distribution needs a lower bound no higher than its upper one.
int32_t BbsRandom(int32_t range) {
  if (range <= 0) return 0;
  std::uniform_int_distribution<int32_t> d(0, range - 1);
  return d(Layer().Random);
}

// The same seed repeats the same sequence. InitSystemConfigLayer seeds from the clock, so a fixed
// seed must be set after it.
void SeedBbsRandom(uint32_t seed) { Layer().Random.seed(seed); }

}  // namespace owlgate
