// CONFIG.OWG: the door's configuration, one 1423-byte record written by the
// system operator's configuration program (owlgate-config).
//
// Layout (little-endian; ShortString N = length byte + N bytes):
//    0   4  (not used by the door; preserved)
//    4  51  WorkDir            ShortString 50 (ends with a backslash)
//   55   9  PacketId           ShortString 8
//   64  41  SysopName          ShortString 40
//  105  63  BbsName            ShortString 62
//  168  51  LocalUploadDir     ShortString 50
//  219  39  LocalDownloadDir   ShortString 38
//  258  12  (not used; preserved)
//  270   1  LogEnabled         boolean
//  271  65  ReaderFiles[5]     ShortString 12 each
//  336  84  ProtocolNames[4]   ShortString 20 each
//  420 224  ProtocolDownloadCommands[4]  ShortString 55 each
//  644 224  ProtocolUploadCommands[4]    ShortString 55 each
//  868  84  ArchiverNames[4]   ShortString 20 each
//  952  21  (not used; preserved)
//  973 224  ArchiverCompressCommands[4]  ShortString 55 each
// 1197 224  ArchiverExtractCommands[4]   ShortString 55 each
// 1421   1  NewCallerDefaultA  default slot (archiver)
// 1422   1  NewCallerDefaultB  default slot (protocol)
#ifndef OWLGATE_DOOR_DOOR_CONFIG_H_
#define OWLGATE_DOOR_DOOR_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace owlgate {

inline constexpr size_t kDoorConfigSize = 1423;
inline constexpr int kSlotCount = 4;  // protocol and archiver slots 1..4
inline constexpr int kReaderFileCount = 5;

struct DoorConfig {
  std::string WorkDir;           // cap 50; from start-up on this node's area (node_area.h)
  std::string PacketId;          // cap 8
  std::string SysopName;         // cap 40
  std::string BbsName;           // cap 62
  std::string LocalUploadDir;    // cap 50
  std::string LocalDownloadDir;  // cap 38
  bool LogEnabled = false;
  std::array<std::string, kReaderFileCount> ReaderFiles;         // cap 12
  std::array<std::string, kSlotCount> ProtocolNames;             // cap 20
  std::array<std::string, kSlotCount> ProtocolDownloadCommands;  // cap 55
  std::array<std::string, kSlotCount> ProtocolUploadCommands;    // cap 55
  std::array<std::string, kSlotCount> ArchiverNames;             // cap 20
  std::array<std::string, kSlotCount> ArchiverCompressCommands;  // cap 55
  std::array<std::string, kSlotCount> ArchiverExtractCommands;   // cap 55
  uint8_t NewCallerDefaultA = 1;  // archiver slot given to a new caller
  uint8_t NewCallerDefaultB = 1;  // protocol slot given to a new caller
  // The byte ranges the door does not use, kept so a rewrite preserves them.
  std::array<uint8_t, 4> Unused0{};
  std::array<uint8_t, 12> Unused258{};
  std::array<uint8_t, 21> Unused952{};
};

// Capacities (characters) of the ShortString fields, for writers that must
// refuse a value instead of letting the encoder cut it.
struct DoorConfigFieldCaps {
  size_t WorkDir, PacketId, SysopName, BbsName, LocalUploadDir, LocalDownloadDir;
  size_t ReaderFile, SlotName, Command;
};
const DoorConfigFieldCaps& DoorConfigCaps();

// A record shorter than kDoorConfigSize reads as if zero-padded to it.
DoorConfig DecodeDoorConfig(Bytes record);
// REQUIRES: record.size() >= kDoorConfigSize.
void EncodeDoorConfig(const DoorConfig& config, MutableBytes record);

// Slot accessors that tolerate any slot number: outside 1..4 is an undefined
// slot (empty name, empty template), never an index past the tables.
const std::string& SlotValue(const std::array<std::string, kSlotCount>& table, int slot);

// The door context's configuration, read at start-up (LoadDoorConfig).
DoorConfig& Config();

// Reads the first record of CONFIG.OWG (current directory) into Config().
// False when the file cannot be opened; a short file or a read error ends
// the run through the run-time's I/O error stop.
bool LoadDoorConfig();

}  // namespace owlgate

#endif  // OWLGATE_DOOR_DOOR_CONFIG_H_
