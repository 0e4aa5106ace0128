#include "upload/reply_transfer.h"

#include <array>
#include <vector>

#include "common/door_flags.h"
#include "external/command_line.h"
#include "platform/dos_error.h"
#include "session/state/door_config.h"
#include "session/state/user_settings.h"
#include "terminal/output.h"
#include "upload/reply_files.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

constexpr size_t kQwkHeaderBlockSize = 128;

std::string Extension() { return Flags().QwkMode ? ".REP" : ".NEW"; }

void NoticeAndKey(std::string_view text) {
  PrintLine("");
  SetColor(15);
  PrintLine(text);
  WaitForAnyKey();
}

// Finds <id>.REP / <id>.NEW in the current directory. A packet that arrived
// under another letter case (mybbs.rep) is renamed to the upper-case name
// first, since the archiver is handed that DOS name and knows nothing of
// case-insensitive lookups.
bool FindReceivedPacket(const std::string& name) {
  const std::string stored = DirectoryListing("").Find(name);
  if (stored.empty()) return false;
  if (stored == name) return true;
  // Two steps: a case-insensitive file system view would take the upper-case
  // target for the existing file itself.
  const std::string interim = name + ".$$$";
  if (platform::RenameFile(stored, interim) != platform::kDosOk) return false;
  if (platform::RenameFile(interim, name) != platform::kDosOk) return false;
  return true;
}

// Steps 1 to 5 of both unpack steps.
bool FindAndExtract() {
  const std::string packet = ReplyPacketName();
  if (!FindReceivedPacket(packet)) {
    NoticeAndKey("No Upload Packet found... Press any key.");
    return false;
  }
  const DoorConfig& cfg = Config();
  DeleteFiles(cfg.WorkDir, "*.*");
  SetColor(11);
  PrintLine("");
  PrintLine("");
  PrintLine("UnCompressing your reply bundle. Please wait... [" +
            SlotValue(cfg.ArchiverNames, Settings().Archiver) + "]");
  PrintLine("");
  const FilledCommand command = BuildExtractCommand(
      SlotValue(cfg.ArchiverExtractCommands, Settings().Archiver), packet, cfg.WorkDir);
  // Judged by the index file found afterwards, not by the result.
  (void)RunExternal(command, ProgramKind::kArchiver);
  DeleteFiles("", Flags().QwkMode ? "*.REP" : "*.NEW");
  return true;
}

bool OpenIndex(const std::string& name, ReplyIndexKind kind, size_t header_size) {
  ReplyIndexFile& index = ReplyIndex();
  index.file.Close();
  index.kind = ReplyIndexKind::kNone;
  if (!OpenPlainFile(Config().WorkDir, name, index.file)) return false;
  index.size = FileSize(index.file);
  std::vector<uint8_t> header(header_size);
  // An index shorter than its header holds no replies.
  if (!ReadExact(index.file, header.data(), header.size())) {
    index.file.Close();
    return false;
  }
  if (kind == ReplyIndexKind::kUpl) {
    index.upl = DecodeUplHeader(header);
    if (index.file.Seek(static_cast<int64_t>(index.upl.RecordsOffset())) != platform::kDosOk) {
      index.file.Close();
      return false;
    }
  }
  index.kind = kind;
  return true;
}

}  // namespace

ReplyIndexFile& ReplyIndex() {
  static ReplyIndexFile index;
  return index;
}

std::string ReplyPacketName() { return Config().PacketId + Extension(); }

bool ReceiveReply() {
  const DoorConfig& cfg = Config();
  if (!Flags().RemoteActive) {
    // The platform's copy, never a shell: the configured names are not
    // interpreted. Its outcome is not judged here; a missing packet shows
    // up in the unpack step. (An empty LocalUploadDir names the packet
    // itself, which the copy leaves as it is.)
    (void)platform::CopyFile(cfg.LocalUploadDir + ReplyPacketName(), ReplyPacketName());
    return true;
  }
  const std::string command =
      BuildReceiveCommand(SlotValue(cfg.ProtocolUploadCommands, Settings().Protocol));
  const RunResult result = RunExternal(command, ProgramKind::kTransfer);
  if (result != 0) {
    ReportRunError(static_cast<int16_t>(result));
    return false;
  }
  return ExitCodeOfLastRun() == 0;
}

bool UnpackQwkReply() {
  if (!FindAndExtract()) return false;
  if (!OpenIndex(Config().PacketId + ".MSG", ReplyIndexKind::kQwkMessages, kQwkHeaderBlockSize)) {
    NoticeAndKey("No Replies found... Press any key.");
    return false;
  }
  return true;
}

bool UnpackBlueWaveReply() {
  if (!FindAndExtract()) return false;
  const std::string id = Config().PacketId;
  if (!OpenIndex(id + ".UPL", ReplyIndexKind::kUpl, kUplHeaderSize) &&
      !OpenIndex(id + ".UPI", ReplyIndexKind::kUpi, kUpiHeaderSize)) {
    NoticeAndKey("No Replies found... Press any key.");
    return false;
  }
  return true;
}

void CloseQwkReply() {
  ReplyIndex().file.Close();
  ReplyIndex().kind = ReplyIndexKind::kNone;
}

void CloseBlueWaveReply() { CloseQwkReply(); }

}  // namespace owlgate
