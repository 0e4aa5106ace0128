#include "common/door_flags.h"
#include "external/command_line.h"
#include "session/state/door_config.h"
#include "session/state/door_log.h"
#include "session/state/main_menu.h"
#include "session/state/user_settings.h"
#include "terminal/output.h"
#include "upload/bluewave_import.h"
#include "upload/offline_config.h"
#include "upload/qwk_import.h"
#include "upload/reply_transfer.h"
#include "upload/upload.h"

namespace owlgate {
namespace {

void ShowUploadPrompt() {
  const DoorConfig& cfg = Config();
  ClearScreen();
  SetColor(1);
  PrintLine(std::string(64, '\xC4'));
  SetColor(9);
  Print("   Please begin your upload of ");
  SetColor(11);
  Print(ReplyPacketName() + " ");
  SetColor(9);
  Print("with ");
  SetColor(11);
  Print(SlotValue(cfg.ProtocolNames, Settings().Protocol));
  SetColor(9);
  PrintLine(" now.");
  SetColor(1);
  PrintLine(std::string(72, '\xC4'));
  SetColor(15);
  PrintLine("");
  PrintLine(" Press Ctrl-X several times to abort...");
}

void ShowReceiveFailure() {
  PrintLine("");
  PrintLine("");
  SetColor(12);
  PrintLine(" Error recieving reply bundle. Press any key...");
  WaitForAnyKey();
}

}  // namespace

void UploadSequence() {
  Flags().QwkMode = Settings().PacketType == kPacketQwk;
  DeleteFiles(Config().WorkDir, "*.*");
  ShowUploadPrompt();
  if (!ReceiveReply()) {
    ShowReceiveFailure();
    ShowMainMenu();
    return;
  }
  LogUpload();
  if (Flags().QwkMode) {
    if (UnpackQwkReply()) {
      ImportQwkReplies();
      CloseQwkReply();
      DeleteFiles(Config().WorkDir, "*.*");
    }
  } else if (UnpackBlueWaveReply()) {
    ImportBlueWaveReplies();
    CloseBlueWaveReply();
    ApplyOfflineConfig();
    DeleteFiles(Config().WorkDir, "*.*");
  }
  ShowMainMenu();
}

}  // namespace owlgate
