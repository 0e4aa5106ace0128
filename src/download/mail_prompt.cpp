// The mail command prompt and the building of a packet: writer, reader
// files, name, compression, summary, time check, then the transfer.
#include "download/mail_prompt.h"

#include <string>

#include "bbsdata/dates.h"
#include "bbsdata/system_config.h"
#include "common/door_flags.h"
#include "common/text.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "door/user_settings.h"
#include "download/bluewave_writer.h"
#include "download/download_cycle.h"
#include "download/packet_file.h"
#include "download/packet_name.h"
#include "download/packet_progress.h"
#include "download/packet_state.h"
#include "download/qwk_writer.h"
#include "download/scan.h"
#include "download/transfer.h"
#include "external/command_template.h"
#include "external/delete_files.h"
#include "external/run_external.h"
#include "platform/console.h"
#include "platform/disk_space.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/find.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

void PrintPromptText() {
  SetColor(kLightBlue);
  Print("Please enter your offline mail command(s). ");
  SetColor(kLightCyan);
  Print("R");
  SetColor(kLightBlue);
  PrintLine(" to redisplay,");
  SetColor(kLightCyan);
  Print("[ENTER]");
  SetColor(kLightBlue);
  Print(" to gather all new mail, ");
  SetColor(kLightCyan);
  Print("Q");
  SetColor(kLightBlue);
  Print(" to abort, or ");
  SetColor(kLightCyan);
  Print("?");
  SetColor(kLightBlue);
  PrintLine(" for help.");
  Print(": ");
}

// A reader file name is a plain name in the door's directory; one with a
// drive or directory part is not a reader file.
bool IsPlainName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos;
}

void CopyReaderFiles(DownloadCycle& cycle) {
  const DoorConfig& config = Config();
  for (const std::string& configured : config.ReaderFiles) {
    std::string name = configured;
    TrimInPlace(name);
    UpperInPlace(name);
    if (name.empty() || !IsPlainName(name) || !platform::FileExists(name)) continue;
    // Read whole (reader files are bulletins) and written as a packet
    // file: a source that cannot be read is the operator's ("Dos error #"),
    // a target that cannot be written is the packet's fault.
    std::string bytes;
    if (int err = platform::ReadWholeFile(name, bytes); err != 0) {
      ReportRunError(err);
      continue;
    }
    PacketFile copy(cycle.Packet);
    copy.Create(cycle.WorkDir + name);
    copy.Write(bytes);
    copy.Close();
    if (PacketFailed(cycle.Packet)) return;
  }
}

// Bytes of the plain files in the work area: what the archiver packs.
int64_t WorkAreaBytes(const std::string& work_dir) {
  std::vector<platform::FoundFile> files;
  int64_t total = 0;
  if (platform::FindFiles(work_dir + "*.*", 0, files) == 0)
    for (const platform::FoundFile& f : files) total += f.Size;
  return total;
}

// After the archiver ran: a packet it could not finish for want of room is
// the packet's fault. Judged by the outcome (a non-zero exit code or no
// packet) together with the disk: less room left than the work files it
// packs, which a compressed packet may need. Other failures keep their
// " -- Unable to Compress! --".
void JudgeCompression(DownloadCycle& cycle, const std::string& packet_path, int64_t packed_bytes,
                      bool failed) {
  failed = failed || !platform::FileExists(packet_path);
  if (!failed) return;
  int64_t free_bytes = 0;
  if (platform::FreeDiskBytes(cycle.WorkDir, free_bytes) != 0) return;
  if (free_bytes < packed_bytes) NotePacketFault(cycle.Packet, platform::kDosDiskFull, packet_path);
}

// "disk full" for 101, else the words of the code.
std::string FaultWords(int code) { return platform::DosErrorText(code); }

// The packet could not be made: the caller is told why in one line, the
// work area is emptied at once (the space goes back to the other nodes),
// the sysop gets one log line and one operator line, and nothing moves:
// the caller's packet counter and day are put back, the lastread pointers
// and OWLGATE.USR are not touched.
void ReportPacketNotMade(DownloadCycle& cycle, const UserSettings& before) {
  const PacketFault fault = cycle.Packet.Fault;
  cycle.Packet.Fault = {};
  EmptyDirectory(cycle.WorkDir);
  UserSettings& settings = cycle.Settings;
  settings.PacketSequence = before.PacketSequence;
  settings.LastPacketDay = before.LastPacketDay;
  const std::string words = FaultWords(fault.Code);
  const std::string what = words + " writing " + fault.DosName + " (" + fault.HostPath + ")";
  LogNodeLine("Packet not made: " + what + "; work area emptied.");
  platform::OperatorMessage("owlgate: packet not made: " + what);
  PrintLine("");
  PrintLine("");
  SetColor(kLightRed);
  PrintLine(" Your mail packet could not be made: " + words + " on the BBS. Press any key.");
  WaitForAnyKey();
}

void ShowNotEnoughTime(uint32_t allowed) {
  PrintLine("");
  PrintLine("");
  SetColor(kWhite);
  PrintLine("Sorry, there is not enough time remaining.");
  SetColor(kLightBlue);
  Print(" \xFE Time Allowed:   ");
  FormatHms(allowed);
  SetColor(kCyan);
  PrintLine(" ");
  PrintLine("Press any key.");
  WaitForAnyKey();
}

void BuildPacket(DownloadCycle& cycle) {
  const DoorConfig& config = Config();
  UserSettings& settings = cycle.Settings;
  const std::string& work = cycle.WorkDir;
  const bool qwk = cycle.Qwk();
  PrintLine("");
  PrintLine("");
  SetColor(kLightGreen);
  PrintLine("Preparing mail bundle...");
  SetColor(kWhite);
  PrintLine("Progress:");
  StartProgress(cycle.Table);
  // Whatever an earlier upload unpacked here (hidden names, links,
  // directories) goes before the writer starts: the archiver packs the
  // work area, and only what the door writes may reach the caller.
  EmptyDirectory(work);
  cycle.Packet.MessagesPacked = 0;
  cycle.Packet.Fault = {};
  const UserSettings before = settings;
  if (qwk) {
    WriteQwkPacket(cycle);
  } else {
    WriteBlueWavePacket(cycle);
  }
  if (PacketFailed(cycle.Packet)) {
    ReportPacketNotMade(cycle, before);
    return;
  }

  SetColor(kLightCyan);
  PrintLine("");
  PrintLine("");
  PrintLine("Compressing your mail bundle. Please wait... [" +
            SlotValue(config.ArchiverNames, settings.Archiver) + "]");
  // One reading of the day: counter, name and stored day must agree even
  // when the packet is built across midnight.
  const int today = DayOfWeekToday();
  AdvancePacketCounter(settings, today, qwk);
  CopyReaderFiles(cycle);
  if (PacketFailed(cycle.Packet)) {
    ReportPacketNotMade(cycle, before);
    return;
  }
  const std::string name = PacketFileName(config.PacketId, settings.PacketSequence, qwk, today);
  const std::string path = work + name;
  const int64_t packed_bytes = WorkAreaBytes(work);
  const RunResult run =
      RunExternal(BuildCompressCommand(
                      SlotValue(config.ArchiverCompressCommands, settings.Archiver), path, work),
                  ProgramKind::kArchiver);
  const RunOutcome& compressed = run.Outcome;
  // An archiver the door stopped (its time bound, a hang-up) may have left
  // half a packet: that is no packet.
  if (compressed.Stop != RunStop::kNone) (void)platform::DeleteFile(path);
  JudgeCompression(cycle, path, packed_bytes, run.Code() != 0 || run.ExitCode != 0);
  if (PacketFailed(cycle.Packet)) {
    ReportPacketNotMade(cycle, before);
    return;
  }
  settings.LastPacketDay = static_cast<uint16_t>(today);

  platform::DosFile packet;
  int64_t size = 0;
  const bool made = packet.Open(path) == 0 && packet.Size(size) == 0;
  if (made) {
    // Only a packet that is there is ready.
    PrintLine("");
    SetColor(kWhite);
    PrintLine("Your mail packet is ready for download:");
    PrintLine("");
    PrintLine("");
    SetColor(kLightBlue);
    Print("     File Name: ");
    SetColor(kLightCyan);
    PrintLine(name);
  } else {
    PrintLine("");
    PrintLine(" -- Unable to Compress! --");
    if (!compressed.Problem.empty()) {
      LogNodeLine(ProblemLogText(compressed));
      if (compressed.Started && compressed.Stop == RunStop::kNone && compressed.Signal == 0)
        platform::OperatorMessageToKeep(compressed.Problem);
    }
    LogNodeLine("Packet " + name + " not made: the archiver left no packet.");
    // Said before the menu is drawn again over it.
    PrintLine("");
    PrintLine("Sorry, your mail packet could not be made. The sysop has been told.");
    PrintLine("Press any key.");
    WaitForAnyKey();
    return;
  }
  packet.Close();
  LogNodeLine("Packet " + name + " made: " + std::to_string(cycle.Packet.MessagesPacked) +
              " messages, " + std::to_string(size) + " bytes.");
  SetColor(kLightBlue);
  Print("     File Size: ");
  SetColor(kCyan);
  PrintLine(std::to_string(size) + " bytes");

  // A connect-rate index that names no rate gives no estimate and no time
  // check (rather than a division by zero).
  const uint32_t chars_per_second = ConnectRate() / 10;
  if (chars_per_second > 0) {
    const uint32_t seconds = static_cast<uint32_t>(size / chars_per_second);
    SetColor(kLightBlue);
    Print("Estimated Time: ");
    FormatHms(seconds);
    if (Flags().TimeCheck) {
      const uint32_t allowed = uint32_t{BbsConfig().MinutesLeft} * 60;
      if (allowed < seconds) {
        ShowNotEnoughTime(allowed);
        return;
      }
    }
  }
  DownloadPacket(cycle, name);
}

}  // namespace

void MailCommandPrompt(DownloadCycle& cycle) {
  PrintPromptText();
  for (;;) {
    switch (GetCommandKey()) {
      case 'R':
        ScanNewMail(cycle);
        PrintPromptText();
        break;
      case kEnterKey:
        if (cycle.Packet.HaveNewMail) {
          BuildPacket(cycle);
        } else {
          PrintLine("");
          PrintLine("");
          SetColor(kWhite);
          PrintLine("Sorry, there are no new message to bundle. Press any key.");
          PrintLine("");
          WaitForAnyKey();
        }
        return;
      case 'Q':
      case '?':
        return;
      default:
        break;
    }
  }
}

}  // namespace owlgate
