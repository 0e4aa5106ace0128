// The BBS's system configuration (CONFIG.SL2) and node table (NODES.SL2).
//
// CONFIG.SL2 holds exactly one 6858-byte record; the door reads only these
// fields (offsets from the start of the record):
//     57  u16     NodeNumber        this node (NODES.SL2 record to read)
//     59  u16     NodeCount         more than 1 switches region locking on
//     61  u16     Version           must be at least 200
//    155  string  DataDirectory     prefix of USER.SL2, SUBBOARD.SL2,
//                                   NODES.SL2, used as stored (no backslash
//                                   is added)
//    616  i32     CallerRecord      USER.SL2 record of the caller on this node
//    689  u8      RemoteFlagA       both non-zero for a remote caller
//    690  u8      RemoteFlagB
//    691  u8      ConnectRateIndex  0..13
//    693  u8      CallerAnsi
//    695  u16     MinutesLeft
//    709  u8      ComPort
//    803  u16     LinkParameter     passed to the door services at open
//    807  u8      LinkOption        passed to the door services at open
//    808  u8      FixedRateCode     used instead of 691 when above 7
//    810  u8      DirectVideo
//    816  u8      TimingMethod      DOS's clock for waits (0, 1, 2); kept,
//                                   unused: the host has one clock
// The other bytes are kept in `Raw` so an encoded record preserves them.
//
// NODES.SL2 has no header: node n's 128-byte record is at byte n*128.
#ifndef OWLGATE_BBSDATA_SYSTEM_CONFIG_H_
#define OWLGATE_BBSDATA_SYSTEM_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "platform/dos_error.h"

namespace owlgate {

inline constexpr size_t kSystemConfigSize = 6858;
inline constexpr int kMinimumConfigVersion = 200;
inline constexpr size_t kNodeRecordSize = 128;
inline constexpr size_t kBbsDirectoryCapacity = 60;

inline constexpr size_t kCfgNodeNumber = 57;
inline constexpr size_t kCfgNodeCount = 59;
inline constexpr size_t kCfgVersion = 61;
inline constexpr size_t kCfgDataDirectory = 155;
inline constexpr size_t kCfgCallerRecord = 616;
inline constexpr size_t kCfgRemoteFlagA = 689;
inline constexpr size_t kCfgRemoteFlagB = 690;
inline constexpr size_t kCfgConnectRateIndex = 691;
inline constexpr size_t kCfgCallerAnsi = 693;
inline constexpr size_t kCfgMinutesLeft = 695;
inline constexpr size_t kCfgComPort = 709;
inline constexpr size_t kCfgLinkParameter = 803;
inline constexpr size_t kCfgLinkOption = 807;
inline constexpr size_t kCfgFixedRateCode = 808;
inline constexpr size_t kCfgDirectVideo = 810;
inline constexpr size_t kCfgTimingMethod = 816;

// Bits of OpenBbsFiles' `parts`.
inline constexpr int kBbsPartConfig = 1;
inline constexpr int kBbsPartNodes = 2;

struct SystemConfig {
  uint16_t NodeNumber = 0;
  uint16_t NodeCount = 0;
  uint16_t Version = 0;
  std::string DataDirectory;  // the stored length byte (at most 255)
  int32_t CallerRecord = 0;
  uint8_t RemoteFlagA = 0;
  uint8_t RemoteFlagB = 0;
  uint8_t ConnectRateIndex = 0;
  uint8_t CallerAnsi = 0;
  uint16_t MinutesLeft = 0;
  uint8_t ComPort = 0;
  uint16_t LinkParameter = 0;
  uint8_t LinkOption = 0;
  uint8_t FixedRateCode = 0;
  uint8_t DirectVideo = 0;
  uint8_t TimingMethod = 0;
  std::vector<uint8_t> Raw = std::vector<uint8_t>(kSystemConfigSize, 0);
};

// A record shorter than kSystemConfigSize reads as if zero-padded to it.
SystemConfig DecodeSystemConfig(Bytes record);
// Writes the fields over config.Raw's bytes into `record` (6858 bytes).
// REQUIRES: record.size() >= kSystemConfigSize.
void EncodeSystemConfig(const SystemConfig& config, MutableBytes record);
// Creates CONFIG.SL2 (or any name) holding the encoded record.
platform::DosStatus WriteSystemConfigFile(std::string_view dos_name, const SystemConfig& config);

// The configuration read by OpenBbsFiles (zeroed before).
const SystemConfig& BbsConfig();
// Where CONFIG.SL2 was found ("" = current directory; ends with "\" or ":").
std::string& BbsDirectory();
// BbsConfig().DataDirectory.
const std::string& DataDirectory();
// The node's 128-byte NODES.SL2 record as read at open.
const std::array<uint8_t, kNodeRecordSize>& NodeBuffer();

// "" stays ""; otherwise a "\" is appended unless it ends in ":" or "\".
std::string AddTrailingBackslash(std::string dir);

// Start-up: seed the random generator from the clock, files not opened,
// BbsDirectory empty, configuration zeroed. Installs (once) the exit hook
// that closes CONFIG.SL2 and NODES.SL2 on every way out.
void InitSystemConfigLayer();
// parts: kBbsPartConfig | kBbsPartNodes. False (with everything it opened
// closed again) when CONFIG.SL2 is found nowhere or does not open, or
// NODES.SL2 opens in neither directory. A CONFIG.SL2 not exactly 6858 bytes
// long or of version below 200 prints "Version mismatch -- Please run CONFIG
// program" and stops the program with exit code 1.
bool OpenBbsFiles(int parts);
// After OpenBbsFiles returned false: one line for the operator naming the
// file, where it was looked for and why it failed (no program name).
const std::string& BbsOpenFailure();
// Closes CONFIG.SL2 and NODES.SL2 if open; safe at any time, repeatedly.
void CloseBbsFiles();

// The door-wide random generator (seeded from the clock at start-up):
// a value in 0 .. range-1 (0 when range <= 0).
int32_t BbsRandom(int32_t range);
void SeedBbsRandom(uint32_t seed);

}  // namespace owlgate

#endif  // OWLGATE_BBSDATA_SYSTEM_CONFIG_H_
