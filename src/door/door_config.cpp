// CONFIG.OWG record codec and the door context's configuration.
#include "door/door_config.h"

#include <algorithm>
#include <vector>

#include "common/door_context.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace owlgate {
namespace {

// Each text field takes its cap plus one length byte, so the next offset follows from the one
// before: WorkDir at 4 plus 51 bytes puts PacketId at 55. Changing a cap moves every later field.
constexpr size_t kUnused0Offset = 0;
constexpr size_t kWorkDirOffset = 4;
constexpr size_t kPacketIdOffset = 55;
constexpr size_t kSysopNameOffset = 64;
constexpr size_t kBbsNameOffset = 105;
constexpr size_t kLocalUploadDirOffset = 168;
constexpr size_t kLocalDownloadDirOffset = 219;
constexpr size_t kUnused258Offset = 258;
constexpr size_t kLogEnabledOffset = 270;
constexpr size_t kReaderFilesOffset = 271;
constexpr size_t kProtocolNamesOffset = 336;
constexpr size_t kProtocolDownloadOffset = 420;
constexpr size_t kProtocolUploadOffset = 644;
constexpr size_t kArchiverNamesOffset = 868;
constexpr size_t kUnused952Offset = 952;
constexpr size_t kArchiverCompressOffset = 973;
constexpr size_t kArchiverExtractOffset = 1197;
constexpr size_t kDefaultAOffset = 1421;
constexpr size_t kDefaultBOffset = 1422;

// Caps count characters without the length byte: a command of 55 characters fills 56 bytes, and
// four slots fill 224.
constexpr size_t kWorkDirCap = 50;
constexpr size_t kPacketIdCap = 8;
constexpr size_t kSysopNameCap = 40;
constexpr size_t kBbsNameCap = 62;
constexpr size_t kLocalUploadDirCap = 50;
constexpr size_t kLocalDownloadDirCap = 38;
constexpr size_t kReaderFileCap = 12;
constexpr size_t kSlotNameCap = 20;
constexpr size_t kCommandCap = 55;

// These catch a cap or slot count changed without its offsets, for instance 271 + 5 * 13 = 336 for
// the end of ReaderFiles.
static_assert(kDefaultBOffset + 1 == kDoorConfigSize);
static_assert(kReaderFilesOffset + kReaderFileCount * (kReaderFileCap + 1) == kProtocolNamesOffset);
static_assert(kProtocolNamesOffset + kSlotCount * (kSlotNameCap + 1) == kProtocolDownloadOffset);
static_assert(kArchiverExtractOffset + kSlotCount * (kCommandCap + 1) == kDefaultAOffset);

// Entries lie cap + 1 bytes apart: ProtocolNames[2] is read at 336 + 2 * 21 = 378.
template <size_t N>
void GetTable(Bytes b, size_t off, size_t cap, std::array<std::string, N>& out) {
  for (size_t i = 0; i < N; ++i) out[i] = GetShortString(b, off + i * (cap + 1), cap);
}

// Must keep the same stride as GetTable, or entries after the first would be read back from the
// wrong place.
template <size_t N>
void PutTable(MutableBytes b, size_t off, size_t cap, const std::array<std::string, N>& in) {
  for (size_t i = 0; i < N; ++i) PutShortString(b, off + i * (cap + 1), cap, in[i]);
}

// The array's type sets how many bytes are copied. Nothing checks the range here, so `b` must
// already hold the whole record.
template <size_t N>
void GetRaw(Bytes b, size_t off, std::array<uint8_t, N>& out) {
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(off), N, out.begin());
}

template <size_t N>
void PutRaw(MutableBytes b, size_t off, const std::array<uint8_t, N>& in) {
  std::copy_n(in.begin(), N, b.begin() + static_cast<std::ptrdiff_t>(off));
}

}  // namespace

// The initialisers are matched to the struct's members by position, and all are size_t, so a
// swapped pair would compile unnoticed. Keep both in the same order.
const DoorConfigFieldCaps& DoorConfigCaps() {
  static const DoorConfigFieldCaps caps{kWorkDirCap,    kPacketIdCap,       kSysopNameCap,
                                        kBbsNameCap,    kLocalUploadDirCap, kLocalDownloadDirCap,
                                        kReaderFileCap, kSlotNameCap,       kCommandCap};
  return caps;
}

DoorConfig DecodeDoorConfig(Bytes b) {
  // Declared out here because `b` may view this buffer after WholeRecord, so it has to live until
  // the last field is read.
  std::vector<uint8_t> padded;
  b = WholeRecord(b, kDoorConfigSize, padded);
  DoorConfig c;
  GetRaw(b, kUnused0Offset, c.Unused0);
  c.WorkDir = GetShortString(b, kWorkDirOffset, kWorkDirCap);
  c.PacketId = GetShortString(b, kPacketIdOffset, kPacketIdCap);
  c.SysopName = GetShortString(b, kSysopNameOffset, kSysopNameCap);
  c.BbsName = GetShortString(b, kBbsNameOffset, kBbsNameCap);
  c.LocalUploadDir = GetShortString(b, kLocalUploadDirOffset, kLocalUploadDirCap);
  c.LocalDownloadDir = GetShortString(b, kLocalDownloadDirOffset, kLocalDownloadDirCap);
  GetRaw(b, kUnused258Offset, c.Unused258);
  // Any nonzero byte counts as on, and the encoder writes it back as 1, so a stored 255 becomes 1
  // after a rewrite.
  c.LogEnabled = GetU8(b, kLogEnabledOffset) != 0;
  GetTable(b, kReaderFilesOffset, kReaderFileCap, c.ReaderFiles);
  GetTable(b, kProtocolNamesOffset, kSlotNameCap, c.ProtocolNames);
  GetTable(b, kProtocolDownloadOffset, kCommandCap, c.ProtocolDownloadCommands);
  GetTable(b, kProtocolUploadOffset, kCommandCap, c.ProtocolUploadCommands);
  GetTable(b, kArchiverNamesOffset, kSlotNameCap, c.ArchiverNames);
  GetRaw(b, kUnused952Offset, c.Unused952);
  GetTable(b, kArchiverCompressOffset, kCommandCap, c.ArchiverCompressCommands);
  GetTable(b, kArchiverExtractOffset, kCommandCap, c.ArchiverExtractCommands);
  // Both default slots are taken as stored, without a range check; SlotValue copes with a number
  // outside the tables.
  c.NewCallerDefaultA = GetU8(b, kDefaultAOffset);
  c.NewCallerDefaultB = GetU8(b, kDefaultBOffset);
  return c;
}

// Mirrors DecodeDoorConfig field by field with the same offsets and caps. A field added to one
// must be added to the other, or a rewrite loses its value.
void EncodeDoorConfig(const DoorConfig& c, MutableBytes b) {
  PutRaw(b, kUnused0Offset, c.Unused0);
  PutShortString(b, kWorkDirOffset, kWorkDirCap, c.WorkDir);
  PutShortString(b, kPacketIdOffset, kPacketIdCap, c.PacketId);
  PutShortString(b, kSysopNameOffset, kSysopNameCap, c.SysopName);
  PutShortString(b, kBbsNameOffset, kBbsNameCap, c.BbsName);
  PutShortString(b, kLocalUploadDirOffset, kLocalUploadDirCap, c.LocalUploadDir);
  PutShortString(b, kLocalDownloadDirOffset, kLocalDownloadDirCap, c.LocalDownloadDir);
  PutRaw(b, kUnused258Offset, c.Unused258);
  PutU8(b, kLogEnabledOffset, c.LogEnabled ? 1 : 0);
  PutTable(b, kReaderFilesOffset, kReaderFileCap, c.ReaderFiles);
  PutTable(b, kProtocolNamesOffset, kSlotNameCap, c.ProtocolNames);
  PutTable(b, kProtocolDownloadOffset, kCommandCap, c.ProtocolDownloadCommands);
  PutTable(b, kProtocolUploadOffset, kCommandCap, c.ProtocolUploadCommands);
  PutTable(b, kArchiverNamesOffset, kSlotNameCap, c.ArchiverNames);
  PutRaw(b, kUnused952Offset, c.Unused952);
  PutTable(b, kArchiverCompressOffset, kCommandCap, c.ArchiverCompressCommands);
  PutTable(b, kArchiverExtractOffset, kCommandCap, c.ArchiverExtractCommands);
  PutU8(b, kDefaultAOffset, c.NewCallerDefaultA);
  PutU8(b, kDefaultBOffset, c.NewCallerDefaultB);
}

const std::string& SlotValue(const std::array<std::string, kSlotCount>& table, int slot) {
  // Static because the function returns a reference, which must outlive the call. For a valid slot
  // the reference points into `table` and lasts only as long as that does.
  static const std::string kUndefined;
  // Slots count from 1: slot 3 reads table[2], while 0 and 5 both give the empty string.
  if (slot < 1 || slot > kSlotCount) return kUndefined;
  return table[static_cast<size_t>(slot - 1)];
}

DoorConfig& Config() { return DoorContext::Current().Get<DoorConfig>(); }

bool LoadDoorConfig() {
  platform::DosFile file;
  // Any open error counts, not just a missing file, and Config() is then left as it was.
  if (file.Open("CONFIG.OWG") != platform::kDosOk) return false;
  std::vector<uint8_t> record(kDoorConfigSize);
  platform::StopOnError(file.Read(record.data(), record.size()));
  file.Close();
  // Assigned only after the whole record was read. This replaces WorkDir too, so UseNodeWorkArea
  // has to run after it, not before.
  Config() = DecodeDoorConfig(record);
  return true;
}

}  // namespace owlgate
