#include "download/transfer.h"

#include <algorithm>

#include "bbsdata/system_config.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "door/settings_file.h"
#include "door/subboard_table.h"
#include "door/transfer_prompt.h"
#include "door/user_settings.h"
#include "download/download_cycle.h"
#include "download/mail_store.h"
#include "download/packet_state.h"
#include "external/command_template.h"
#include "external/delete_files.h"
#include "external/run_external.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "terminal/output.h"
#include "terminal/remote_link.h"
#include "terminal/selection_screen.h"

namespace owlgate {
namespace {

void ShowSelectScreen() {
  PrintLine("");
  PrintLine("");
  PrintSelectionHeading(" Select ", 37);
  PrintChoice("<", "A", ">", "Abort download session");
  PrintChoice("<", "G", ">", "Logoff after transfer");
  PrintChoice("[", "ENTER", "]", "to begin normal download");
  PrintChoicePrompt();
}

[[noreturn]] void EndCall(const DownloadCycle& cycle) {
  PrepareLogoff();
  Logoff();
  CloseBbsFiles();
  SaveUserSettings(cycle.Settings);
  DeleteFiles(cycle.WorkDir, Config().PacketId + "*.*");
  platform::Terminate(0);
}

// Sends the packet with the caller's protocol. False: the transfer program
// reported a failure.
bool SendPacket(const DownloadCycle& cycle, const std::string& name) {
  const DoorConfig& config = Config();
  const std::string path = cycle.WorkDir + name;
  const FilledCommand command =
      BuildSendCommand(SlotValue(config.ProtocolDownloadCommands, cycle.Settings.Protocol), path);
  // Bounded by the packet's size at the caller's rate, the idle bound and
  // the caller's time left; a hang-up stops it.
  RunPlace place;
  platform::DosFile packet;
  int64_t size = 0;
  if (packet.Open(path) == platform::kDosOk && packet.Size(size) == 0) place.TransferBytes = size;
  packet.Close();
  const RunResult run = RunExternal(command, ProgramKind::kTransfer, place);
  const RunOutcome& outcome = run.Outcome;
  if (!outcome.Problem.empty()) LogNodeLine(ProblemLogText(outcome));
  // A send the door stopped never counts as good, whatever the mode.
  if (outcome.Stop != RunStop::kNone) return false;
  if (run.Code() != 0) {
    // The program could not be run (or, run directly, ended badly): the
    // operator sees why; the caller's flow goes on as after a good send.
    ReportRunError(static_cast<int16_t>(run.Code()));
    return true;
  }
  return run.ExitCode == 0;
}

// Where a local run leaves the packet: copied into LocalDownloadDir, or,
// when that is empty, in WorkDir where it was made.
std::string LocalPacketPlace(const DownloadCycle& cycle, const std::string& name) {
  std::string dir = Config().LocalDownloadDir;
  if (dir.empty()) return cycle.WorkDir + name;
  // The separator the sysop wrote, so the name reads with one kind only.
  const size_t last = dir.find_last_of("\\/");
  const char separator = last == std::string::npos ? '\\' : dir[last];
  if (platform::IsDosSeparator(dir.back())) dir.pop_back();
  // Like COPY: into the directory when it is one, else onto that name.
  return platform::DirectoryExists(dir) ? dir + separator + name : dir;
}

// A local run's transfer: the packet is copied into LocalDownloadDir, never
// over a file already there (another caller's packet of the same name, or
// this caller's earlier one not yet picked up). False only for that
// refusal, which the caller is told about; any other copy failure is the
// operator's ("Dos error #") and the flow goes on, as after a copy whose
// outcome the door does not judge.
bool CopyToLocalDownloadDir(const DownloadCycle& cycle, const std::string& name) {
  if (Config().LocalDownloadDir.empty()) return true;
  const std::string from = cycle.WorkDir + name;
  const std::string to = LocalPacketPlace(cycle, name);
  const int err = platform::CopyFile(from, to, /*replace=*/false);
  if (err == platform::kDosFileExists) {
    PrintLine("");
    PrintLine("");
    SetColor(kLightRed);
    // As the host path, like the line that says where a packet went.
    PrintLine(" " + platform::HostPathForMessage(to) + " is already there and was not replaced.");
    PrintLine(" Move it away, then download again. Press any key. ");
    return false;
  }
  if (err == platform::kDosDiskFull) {
    // A packet cut short must not wait there as if it were whole, and the
    // caller did not get it: nothing moves.
    (void)platform::DeleteFile(to);
    const std::string what =
        "disk full writing " + to + " (" + platform::HostPathForMessage(to) + ")";
    LogNodeLine("Packet " + name + " not copied: " + what + ".");
    platform::OperatorMessage("owlgate: packet " + name + " not copied: " + what);
    PrintLine("");
    PrintLine("");
    SetColor(kLightRed);
    PrintLine(" The packet could not be copied: disk full. Press any key. ");
    return false;
  }
  if (err != 0) ReportRunError(err);
  return true;
}

}  // namespace

void UpdateLastread(DownloadCycle& cycle) {
  PrintLine("");
  SetColor(kLightGreen);
  PrintLine("Updating lastread pointers... One moment.");
  PrintLine("");
  SubboardTable& table = cycle.Table;
  table.Scanned = false;
  PacketState& packet = cycle.Packet;
  MailStore& store = cycle.Store;
  bool passed = false;
  SubboardFacts facts;
  for (int k = 1; k <= table.Count(); ++k) {
    SubboardTableEntry& entry = table.Entry(k);
    if (entry.Packed && store.FindSubboardExact(entry.Name, facts) && table.OfferedForPacking(k)) {
      if (std::unique_ptr<MailBase> base = store.Open(entry.Name, /*with_text=*/false)) {
        int32_t lastread = 0;
        const bool member = base->FindCaller(lastread);
        // Never past what the writer saw: messages posted since it packed
        // this base were not in the packet.
        const int32_t last = std::min(base->LastNumber(), entry.PackedLastNumber);
        if (member && packet.CutoffNumber > 0 && entry.Name == packet.CutoffArea) {
          base->SetLastRead(std::min(packet.CutoffNumber, last));
          packet.CutoffNumber = 0;
          packet.CutoffArea.clear();
          passed = true;
        }
        if (!passed && member) base->SetLastRead(last);
      }
    }
    entry.Total = 0;
    entry.NewCount = 0;
    entry.Personal = 0;
    entry.Packed = false;
    entry.PackedLastNumber = 0;
  }
}

void DownloadPacket(DownloadCycle& cycle, const std::string& name) {
  ShowSelectScreen();
  bool logoff = false;
  for (;;) {
    const uint8_t key = GetCommandKey();
    if (key == 'A') return;
    if (key == kEnterKey || key == 'G') {
      logoff = key == 'G';
      break;
    }
  }
  ShowBeginTransfer("download", name, cycle.Settings.Protocol,
                    " Press Ctrl-X several times to abort Download Session...");
  const bool remote = Flags().RemoteActive;
  if (!remote && !CopyToLocalDownloadDir(cycle, name)) {
    // Nothing moved: the pointers and the settings stay, and the packet
    // stays in the work area.
    WaitForAnyKey();
    return;
  }
  if (remote && !SendPacket(cycle, name)) {
    LogNodeLine("Sending packet " + name + " failed.");
    PrintLine("");
    PrintLine("");
    SetColor(kLightRed);
    PrintLine(" An Unsuccessful Transfer was detected... Press any key. ");
    PrintLine(" ");
    if (logoff) EndCall(cycle);
    WaitForAnyKey();
    return;
  }
  if (Config().LogEnabled) LogDownload();
  if (!remote) {
    // Said before the lastread question, which waits, so it stays on the
    // screen.
    PrintLine("");
    SetColor(kLightCyan);
    PrintLine(std::string(Config().LocalDownloadDir.empty() ? "Local session: the packet is in "
                                                            : "Local session: the packet is now ") +
              platform::HostPathForMessage(LocalPacketPlace(cycle, name)));
  }
  if (logoff && remote) {
    UpdateLastread(cycle);
    EndCall(cycle);
  }

  PrintLine("");
  PrintLine("");
  SetColor(kLightBlue);
  Print("Update lastread pointers? [");
  SetColor(kLightRed);
  Print("Y");
  Print("/n");
  SetColor(kLightBlue);
  Print("] ");
  SetColor(kWhite);
  for (;;) {
    const uint8_t key = GetCommandKey();
    if (key == kEnterKey || key == 'Y') {
      PrintLine("Yes");
      UpdateLastread(cycle);
      break;
    }
    if (key == 'N') {
      PrintLine("No");
      break;
    }
  }
  SaveUserSettings(cycle.Settings);
  const DoorConfig& config = Config();
  for (const char* mask : {"*.FTI", "*.MIX", "*.DAT", "*.INF"})
    DeleteFiles(cycle.WorkDir, config.PacketId + mask);
  if (remote) DeleteFiles(cycle.WorkDir, config.PacketId + "*.*");
}

}  // namespace owlgate
