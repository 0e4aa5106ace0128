#include "upload/reply_transfer.h"

#include <array>
#include <vector>

#include "common/door_context.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/node_area.h"
#include "door/user_settings.h"
#include "external/command_template.h"
#include "external/delete_files.h"
#include "external/run_external.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/host_files.h"
#include "terminal/output.h"
#include "upload/reply_files.h"
#include "upload/reply_text.h"

namespace owlgate {
namespace {

constexpr size_t kQwkHeaderBlockSize = 128;

std::string Extension() { return Flags().QwkMode ? ".REP" : ".NEW"; }

void Notice(std::string_view text) {
  PrintLine("");
  SetColor(kWhite);
  PrintLine(text);
}

void NoticeAndKey(std::string_view text) {
  Notice(text);
  WaitForAnyKey();
}

// Bytes below a directory; a directory that cannot be walked counts as
// too large, so nothing in it is imported.
int64_t BytesBelow(const std::string& dos_dir) {
  std::string host;
  int64_t bytes = 0;
  if (platform::ResolveDosPath(dos_dir, host) != platform::kDosOk ||
      !platform::DirectoryTreeBytes(host, bytes)) {
    return kMaxReplyBytes + 1;
  }
  return bytes;
}

// Finds <id>.REP / <id>.NEW in the receive directory, nowhere else. A packet
// that arrived under another letter case (mybbs.rep) is renamed to the
// upper-case name first, since the archiver is handed that DOS name and
// knows nothing of case-insensitive lookups.
bool FindReceivedPacket(const std::string& dir, const std::string& name) {
  const std::string stored = DirectoryListing(dir).Find(name);
  if (stored.empty()) return false;
  if (stored == dir + name) return true;
  // Two steps: a case-insensitive file system view would take the upper-case
  // target for the existing file itself.
  const std::string interim = dir + name + ".$$$";
  if (platform::RenameFile(stored, interim) != platform::kDosOk) return false;
  if (platform::RenameFile(interim, dir + name) != platform::kDosOk) return false;
  return true;
}

// Finds the received packet and unpacks it into the emptied work area.
bool FindAndExtract() {
  const std::string packet = ReplyPacketName();
  const std::string received = ReceiveDirectory();
  if (!FindReceivedPacket(received, packet)) {
    NoticeAndKey("No Upload Packet found... Press any key.");
    return false;
  }
  const DoorConfig& cfg = Config();
  DeleteFiles(cfg.WorkDir, "*.*");
  SetColor(kLightCyan);
  PrintLine("");
  PrintLine("");
  PrintLine("UnCompressing your reply bundle. Please wait... [" +
            SlotValue(cfg.ArchiverNames, Settings().Archiver) + "]");
  PrintLine("");
  const FilledCommand command = BuildExtractCommand(
      SlotValue(cfg.ArchiverExtractCommands, Settings().Archiver), received + packet, cfg.WorkDir);
  // Judged by the index file found afterwards, not by the result. No file
  // it writes may pass the bound (the write fails, the archiver stops).
  (void)RunExternal(command, ProgramKind::kArchiver, {"", kMaxReplyBytes + 1});
  // The received packet (and whatever else the caller sent) goes; the
  // rest of the area is what the archive held.
  EmptyDirectory(received);
  if (BytesBelow(cfg.WorkDir) > kMaxReplyBytes) {
    EmptyDirectory(cfg.WorkDir);
    NoticeAndKey(kTooLargeUnpacked);
    return false;
  }
  return true;
}

bool OpenIndex(const std::string& name, ReplyIndexKind kind, size_t header_size) {
  ReplyIndexFile& index = ReplyIndex();
  index.File.Close();
  index.Kind = ReplyIndexKind::kNone;
  if (!OpenPlainFile(Config().WorkDir, name, index.File)) return false;
  index.Size = FileSize(index.File);
  std::vector<uint8_t> header(header_size);
  // An index shorter than its header holds no replies.
  if (!ReadExact(index.File, header.data(), header.size())) {
    index.File.Close();
    return false;
  }
  if (kind == ReplyIndexKind::kUpl) {
    index.Upl = DecodeUplHeader(header);
    if (index.File.Seek(static_cast<int64_t>(index.Upl.RecordsOffset())) != platform::kDosOk) {
      index.File.Close();
      return false;
    }
  }
  index.Kind = kind;
  return true;
}

}  // namespace

ReplyIndexFile& ReplyIndex() { return DoorContext::Current().Get<ReplyIndexFile>(); }

std::string ReplyPacketName() { return Config().PacketId + Extension(); }

bool ReceiveReply() {
  const DoorConfig& cfg = Config();
  // Made empty for this one receive: nothing an earlier call, a failed
  // receive or the other packet format left can be taken for this packet.
  const std::string into = ReceiveDirectory();
  EmptyDirectory(into);
  if (!Flags().RemoteActive) {
    // The platform's copy, never a shell: the configured names are not
    // interpreted. A packet missing there is reported by the unpack step.
    if (cfg.LocalUploadDir.empty()) {
      Notice(kNoLocalUploadDir);
      return false;
    }
    const int err =
        platform::CopyFile(cfg.LocalUploadDir + ReplyPacketName(), into + ReplyPacketName());
    if (err == platform::kDosFileNotFound || err == platform::kDosPathNotFound) return true;
    if (err != platform::kDosOk) {
      ReportRunError(err);
      EmptyDirectory(into);
      return false;
    }
    if (BytesBelow(into) > kMaxReplyBytes) {
      EmptyDirectory(into);
      Notice(kTooLargeReceived);
      return false;
    }
    return true;
  }
  const std::string command =
      BuildReceiveCommand(SlotValue(cfg.ProtocolUploadCommands, Settings().Protocol));
  // The receive program writes into its current directory; it can write no
  // file past the bound.
  const RunResult result = RunExternal(command, ProgramKind::kTransfer, {into, kMaxReplyBytes + 1});
  if (BytesBelow(into) > kMaxReplyBytes) {
    EmptyDirectory(into);
    Notice(kTooLargeReceived);
    return false;
  }
  if (result != 0) {
    ReportRunError(static_cast<int16_t>(result));
    return false;
  }
  return ExitCodeOfLastRun() == 0;
}

void RemoveImportedLocalPacket() {
  const DoorConfig& cfg = Config();
  if (Flags().RemoteActive || cfg.LocalUploadDir.empty()) return;
  const int err = platform::DeleteFile(cfg.LocalUploadDir + ReplyPacketName());
  if (err != platform::kDosOk && err != platform::kDosFileNotFound) ReportRunError(err);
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
  ReplyIndex().File.Close();
  ReplyIndex().Kind = ReplyIndexKind::kNone;
}

void CloseBlueWaveReply() { CloseQwkReply(); }

}  // namespace owlgate
