// Start-up order, the main menu loop and quit.
#include "session/door_main.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "door/node_area.h"
#include "door/settings_file.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "external/delete_files.h"
#include "msgbase/message_base.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "session/command_words.h"
#include "session/config_file_check.h"
#include "session/download_command.h"
#include "session/help_screen.h"
#include "session/main_menu.h"
#include "session/packet_choice.h"
#include "session/screen_art.h"
#include "session/settings_menu.h"
#include "session/settings_screen.h"
#include "session/setup_checks.h"
#include "session/subboard_loader.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "terminal/line_charset.h"
#include "terminal/output.h"
#include "terminal/remote_link.h"
#include "terminal/session_limits.h"
#include "upload/upload_sequence.h"

namespace owlgate {
namespace {

constexpr std::string_view kUsage =
    "Usage: owlgate [SWAP] [TIME]\n"
    "\n"
    "Owlgate offline mail door. The BBS starts it for the caller on this node,\n"
    "in the directory that holds CONFIG.OWG, OWLGATE.SUB and OWLGATE.USR.\n"
    "\n"
    "  SWAP       run archivers and protocols directly (found on PATH, < and >\n"
    "             redirect), not through COMSPEC (default /bin/sh)\n"
    "  TIME       compare a download's estimated time with the caller's time left\n"
    "             (either may stand in any of the first three words, in any case;\n"
    "             any other word is named on standard error and ignored)\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment: SLBBS (the BBS directory holding CONFIG.SL2), OWLGATE_LINE\n"
    "(the caller's line: fd:N, a device path or stdio), OWLGATE_CONSOLE\n"
    "(tty, raw or none), OWLGATE_DRIVE_<X> (host directory of DOS drive X:),\n"
    "COMSPEC, OWLGATE_NOW (start the clock at YYYY-MM-DDTHH:MM:SS),\n"
    "OWLGATE_CHARSET (utf-8: the caller's terminal is UTF-8; the door's CP437\n"
    "screens are translated on the line and the caller's keys back; default cp437),\n"
    "OWLGATE_IDLE_SECONDS (log an idle caller off after this many seconds without\n"
    "a key, 1 to 86400, default 300; a warning comes a minute before; during a\n"
    "transfer: after this many seconds in which it moved nothing),\n"
    "OWLGATE_ARCHIVER_SECONDS (stop an archiver that runs longer, 1 to 86400,\n"
    "default 300),\n"
    "OWLGATE_MAX_REPLIES (the most replies one upload posts, 1 to 1000000,\n"
    "default 1000), OWLGATE_LOCK_SECONDS (how long a node waits for another\n"
    "node's lock on a BBS file, 0 to 3600 seconds; default 46 attempts, about\n"
    "22 seconds; longer on a network file system, see docs/MULTIHOST.md). A\n"
    "value out of range is named on standard error and the default used.\n"
    "\n"
    "An idle caller, and a caller whose minutes left (CONFIG.SL2) run out, are\n"
    "logged off as on a lost carrier (\"Carrier Lost!\", exit code 0).\n";
constexpr std::string_view kVersion = "owlgate 1.00\n";

// --help and --version are answered before anything starts.
void AnswerInfoWords(int argc, char** argv) {
  // Looks at every argument, not just the three that ParseCommandWords reads, and the first match
  // in order decides. InitLayers has not run yet, so a plain exit leaves no link or BBS file to
  // close.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      std::exit(0);
    }
    if (word == "--version") {
      std::fwrite(kVersion.data(), 1, kVersion.size(), stdout);
      std::exit(0);
    }
  }
}

// Must run before OpenBbsData, which uses the file layers set up here. Console and keyboard get
// the same stdio_line, so both know whether standard input and output carry the caller's line.
void InitLayers() {
  platform::InstallSignalHandlers();
  std::string line;
  const bool stdio_line = platform::GetEnv("OWLGATE_LINE", line) && line == "stdio";
  platform::InitConsole(stdio_line);
  platform::InitKeyboard(stdio_line);
  InitSharedFileLayer();
  InitSystemConfigLayer();
  InitUserFileLayer();
  InitMessageBaseLayer();
  InitRemoteLink();
  SetLineCharset(LineCharsetFromEnvironment());
}

// Opens the BBS's files and loads the caller's user record, or ends the door. DecideCaller and
// StartSessionLimits take their values from BbsConfig(), so this comes before both.
void OpenBbsData() {
  const bool bbs_open = OpenBbsFiles(kBbsPartConfig | kBbsPartNodes);
  // OpenUserFile is tried only once the BBS files are open, so bbs_open alone tells which of the
  // two failed and picks the message.
  if (!bbs_open || !OpenUserFile()) {
    const std::string user_file = DataDirectory() + "USER.SL2";
    ReportSetupProblem(!bbs_open ? BbsOpenFailure()
                                 : "USER.SL2 (" + platform::HostPathForMessage(user_file) +
                                       "): cannot open the user file: " +
                                       (platform::FileExists(user_file)
                                            ? "it cannot be opened for reading and writing"
                                            : "file not found"));
    PrintLine("SL Files not opened... Error.");
    // Without the BBS's files there is no caller to serve.
    platform::Terminate(0);
  }
  // The subboard list is read once, when the table is built from
  // OWLGATE.SUB; nothing before that looks at it.
  CallerUser() = ReadUser(BbsConfig().CallerRecord);
}

void DecideCaller() {
  const SystemConfig& cfg = BbsConfig();
  Flags().AnsiEnabled = cfg.CallerAnsi != 0;
  // Both flags must be nonzero for a remote call; one alone leaves the session local.
  Flags().RemoteActive = cfg.RemoteFlagA != 0 && cfg.RemoteFlagB != 0;
  // The direct-video byte has no meaning on the host screen.
  if (!Flags().RemoteActive) return;
  // A remote call without a link is carried on as a local one, and OpenLink is not reached.
  if (!LinkPresent()) {
    Flags().RemoteActive = false;
    return;
  }
  OpenLink(cfg.ComPort, OpenRateCode(cfg.FixedRateCode, cfg.ConnectRateIndex), cfg.LinkParameter,
           static_cast<int8_t>(cfg.LinkOption));
}

void LoadConfigOrStop() {
  CheckDoorConfigForm();
  CheckDoorConfigSize();
  if (LoadDoorConfig()) return;
  ReportSetupProblem("CONFIG.OWG (" + platform::HostPathForMessage("CONFIG.OWG") +
                     "): cannot open the door configuration: file not found");
  platform::GetLocalScreen().Clear();
  for (std::string_view line : {"", "Error - Configuration file not found!", "", "",
                                "Run \"owlgate-config\" to create.", "", ""})
    platform::OperatorMessage(line);
  platform::Terminate(0);
}

void OpeningFrame() {
  ClearScreen();
  SetColor(kMagenta);
  // The top edge is 2 + 17 + 34 = 53 columns wide before the corner, so a longer or shorter text
  // needs the 34 adjusted.
  Print(std::string(2, art::kHorizontal));
  SetColor(kLightGreen);
  Print("Scanning subboard");
  SetColor(kMagenta);
  PrintLine(std::string(34, art::kHorizontal) + art::kTopRight);
  PrintLine("");
  PrintLine("");
}

[[noreturn]] void Quit() {
  CloseLink();
  CloseBbsFiles();
  CallerTable().Entries.clear();
  platform::Terminate(0);
}

void MainLoop() {
  for (;;) {
    switch (GetCommandKey()) {
      case 'D':
        DownloadMail(CallerUser(), Settings(), CallerTable());
        ShowMainMenu();
        break;
      case 'U':
        UploadSequence(ChosenPacketType(Settings()));
        ShowMainMenu();
        break;
      case 'C':
        ShowSettingsScreen();
        RunSettingsMenu();
        ShowMainMenu();
        break;
      case '?':
        ShowHelpScreen();
        WaitForAnyKey();
        ShowMainMenu();
        break;
      case 'Q':
        Quit();
      default:
        break;  // no redraw
    }
  }
}

}  // namespace

void DoorMain(int argc, char** argv) {
  AnswerInfoWords(argc, argv);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  // Before any screen is drawn, so the operator's terminal keeps them.
  for (const std::string& line : CommandWordWarnings(words))
    platform::OperatorMessage("owlgate: " + line);
  InitLayers();

  const CommandWords cw = ParseCommandWords(words);
  Flags().SwapMode = cw.Swap;
  Flags().TimeCheck = cw.Time;

  OpenBbsData();
  DecideCaller();
  LoadConfigOrStop();
  CheckWorkDir();
  UseNodeWorkArea();
  // What a call that died left in this node's area (a half-built packet,
  // the last caller's reader files and indexes, unpacked replies) is gone
  // before anything of this call reads or packs it. Only where
  // LocalDownloadDir is empty does a local caller's packet wait in the
  // area; then it stays as it is.
  if (!Config().LocalDownloadDir.empty()) EmptyDirectory(Config().WorkDir);
  // The log names why a call ended; the limits start with the caller's
  // minutes left as the BBS gave them when it started the door.
  SetCarrierLostHandler([] { LogNodeLine(SessionEndText()); });
  StartSessionLimits(BbsConfig().MinutesLeft, IdleSecondsFromEnvironment());
  LogLoggedOn(CallerUser().Name);
  // The table is built before the first screen, which would draw over the
  // operator's lines about it; the caller still sees the opening frame
  // before a missing list is told.
  const bool subboards = ReadSubboardTable(CallerTable());
  OpeningFrame();
  if (!subboards) StopWithoutSubboardList();
  LoadUserSettings(CallerUser().Name);
  SaveUserSettings();
  ShowMainMenu();
  MainLoop();
  Quit();
}

}  // namespace owlgate
