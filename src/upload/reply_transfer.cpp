#include "upload/reply_transfer.h"

#include <array>
#include <vector>

#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "door/node_area.h"
#include "door/user_settings.h"
#include "external/command_template.h"
#include "external/delete_files.h"
#include "external/run_external.h"
#include "platform/console.h"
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

// The room left on the file system of the node's area; -1 when it cannot
// be asked.
int64_t AreaFreeBytes() {
  std::string host;
  int64_t free_bytes = 0;
  if (platform::ResolveDosPath(Config().WorkDir, host) != platform::kDosOk ||
      !platform::FreeBytesOn(host, free_bytes))
    return -1;
  return free_bytes;
}

// The node's area has (almost) no room left: what a full disk looks like
// after a program's write failed there.
bool AreaDiskFull() {
  const int64_t free_bytes = AreaFreeBytes();
  return free_bytes >= 0 && free_bytes < kDiskFullMargin;
}

// A full disk: the caller's line, one log line and one operator line that
// name the area and "disk full". The caller presses a key after `then`.
void ReportDiskFull(std::string_view step, const std::string& packet, const std::string& dos_dir) {
  const std::string where = platform::HostPathForMessage(dos_dir);
  LogNodeLine(std::string(step) + " reply packet " + packet + " failed: disk full (" + where +
              ").");
  platform::OperatorMessageToKeep("owlgate: " + std::string(step) + " reply packet " + packet +
                                  " in " + where + ": disk full");
}

// An extract that left no reply index: the archiver's own exit code and
// last line, if it gave one, for the operator and the log. RunExternal has
// told the operator already of a run it stopped or that a signal ended.
void ReportArchiverExit(const RunOutcome& outcome) {
  if (outcome.Problem.empty() || !outcome.Started) return;
  LogNodeLine(ProblemLogText(outcome));
  if (outcome.Stop == RunStop::kNone && outcome.Signal == 0)
    platform::OperatorMessage(outcome.Problem);
}

// Finds the received packet and unpacks it into the emptied work area,
// whose whole content the kernel holds to kMaxReplyBytes while the
// archiver runs. `outcome` receives what the archiver's run saw.
bool FindAndExtract(PacketType type, RunOutcome& outcome) {
  const std::string packet = ReplyPacketName(type);
  const std::string received = ReceiveDirectory();
  if (!FindReceivedPacket(received, packet)) {
    // What the caller sent under another name (up to the receive bound)
    // is no reply packet: it goes now, not at the node's next call.
    EmptyDirectory(received);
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
  // it writes may pass the bound (the write fails, the archiver stops),
  // and all of them together may not either.
  RunPlace place;
  place.MaxFileBytes = kMaxReplyBytes + 1;
  place.QuotaDirectory = cfg.WorkDir;
  place.QuotaKeep = ReceiveDirectoryName();
  place.MaxTotalBytes = kMaxReplyBytes;
  outcome = RunExternal(command, ProgramKind::kArchiver, place).Outcome;
  if (!outcome.Started) {
    // Nothing was unpacked and nothing is lost: the packet stays (in the
    // receive directory, and a local run's in LocalUploadDir).
    LogNodeLine(ProblemLogText(outcome));
    LogNodeLine("Reply packet " + packet + " not unpacked: the archiver did not start.");
    NoticeAndKey(kNotUnpacked);
    return false;
  }
  // The received packet (and whatever else the caller sent) goes; the
  // rest of the area is what the archive held.
  EmptyDirectory(received);
  if (outcome.Stop == RunStop::kCarrierLost || outcome.Stop == RunStop::kTimeUp) {
    EmptyDirectory(cfg.WorkDir);
    return false;  // the next line to the caller ends the session
  }
  if (outcome.TooLarge || BytesBelow(cfg.WorkDir) > kMaxReplyBytes) {
    EmptyDirectory(cfg.WorkDir);
    LogNodeLine("Reply packet " + packet + " refused: it unpacks to more than 64 MB.");
    NoticeAndKey(kTooLargeUnpacked);
    return false;
  }
  if (outcome.WriteError == platform::kDosDiskFull || (outcome.WriteError == 0 && AreaDiskFull())) {
    EmptyDirectory(cfg.WorkDir);
    ReportDiskFull("Unpacking", packet, cfg.WorkDir);
    NoticeAndKey(kDiskFullUnpacking);
    return false;
  }
  if (outcome.Stop == RunStop::kTimeBound || outcome.WriteError != 0) {
    EmptyDirectory(cfg.WorkDir);
    LogNodeLine(outcome.Problem.empty()
                    ? "Unpacking reply packet " + packet + " failed: DOS error " +
                          std::to_string(outcome.WriteError) + "."
                    : ProblemLogText(outcome));
    NoticeAndKey(kNotUnpacked);
    return false;
  }
  return true;
}

bool OpenIndex(ReplyIndexFile& index, const std::string& name, ReplyIndexKind kind,
               size_t header_size) {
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

std::string ReplyPacketName(PacketType type) {
  return Config().PacketId + (type == kPacketQwk ? ".REP" : ".NEW");
}

bool ReceiveReply(PacketType type) {
  const DoorConfig& cfg = Config();
  const std::string packet = ReplyPacketName(type);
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
    const int err = platform::CopyFile(cfg.LocalUploadDir + packet, into + packet);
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
  // The receive program writes into its current directory. It can write
  // no file past the bound, and, since the door relays the line, it gets
  // no more bytes than kMaxReplyLineBytes: a program that writes no more
  // than it receives can never fill more than that.
  RunPlace place;
  place.Directory = into;
  place.MaxFileBytes = kMaxReplyBytes + 1;
  place.TransferBytes = kMaxReplyBytes;
  place.LineBudget = kMaxReplyLineBytes;
  place.WatchDirectory = into;
  place.MaxTotalBytes = kMaxReplyBytes;
  // A receive program that meets a full disk may remove its part of a file
  // before it gives up (rz does), so the room is judged against what the
  // caller sent too.
  const int64_t free_before = AreaFreeBytes();
  const RunResult run = RunExternal(command, ProgramKind::kTransfer, place);
  const RunOutcome& outcome = run.Outcome;
  if (outcome.TooLarge || BytesBelow(into) > kMaxReplyBytes) {
    EmptyDirectory(into);
    LogNodeLine("Reply packet " + packet + " refused: larger than 64 MB.");
    Notice(kTooLargeReceived);
    return false;
  }
  const bool failed =
      run.Code() != 0 || run.ExitCode != 0 || outcome.Stop != RunStop::kNone || outcome.Signal != 0;
  if (failed) {
    // Whatever a failed receive left (a part of a file, a program's core)
    // goes at once, so the space is given back.
    const bool full = AreaDiskFull() || (free_before >= 0 && outcome.FromLine > 0 &&
                                         outcome.FromLine >= free_before - kDiskFullMargin);
    EmptyDirectory(into);
    if (full) {
      ReportDiskFull("Receiving", packet, into);
      Notice(kDiskFullReceiving);
    } else if (!outcome.Problem.empty()) {
      LogNodeLine(ProblemLogText(outcome));
    }
  }
  if (run.Code() != 0) {
    ReportRunError(static_cast<int16_t>(run.Code()));
    return false;
  }
  return !failed;
}

void RemoveImportedLocalPacket(PacketType type) {
  const DoorConfig& cfg = Config();
  if (Flags().RemoteActive || cfg.LocalUploadDir.empty()) return;
  const int err = platform::DeleteFile(cfg.LocalUploadDir + ReplyPacketName(type));
  if (err != platform::kDosOk && err != platform::kDosFileNotFound) ReportRunError(err);
}

bool UnpackQwkReply(ReplyIndexFile& index) {
  RunOutcome extracted;
  if (!FindAndExtract(kPacketQwk, extracted)) return false;
  if (!OpenIndex(index, Config().PacketId + ".MSG", ReplyIndexKind::kQwkMessages,
                 kQwkHeaderBlockSize)) {
    ReportArchiverExit(extracted);
    NoticeAndKey("No Replies found... Press any key.");
    return false;
  }
  return true;
}

bool UnpackBlueWaveReply(ReplyIndexFile& index) {
  RunOutcome extracted;
  if (!FindAndExtract(kPacketBlueWave, extracted)) return false;
  const std::string id = Config().PacketId;
  if (!OpenIndex(index, id + ".UPL", ReplyIndexKind::kUpl, kUplHeaderSize) &&
      !OpenIndex(index, id + ".UPI", ReplyIndexKind::kUpi, kUpiHeaderSize)) {
    ReportArchiverExit(extracted);
    NoticeAndKey("No Replies found... Press any key.");
    return false;
  }
  return true;
}

void CloseQwkReply(ReplyIndexFile& index) {
  index.File.Close();
  index.Kind = ReplyIndexKind::kNone;
}

void CloseBlueWaveReply(ReplyIndexFile& index) { CloseQwkReply(index); }

}  // namespace owlgate
