#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "door/transfer_prompt.h"
#include "door/user_settings.h"
#include "external/command_line.h"
#include "terminal/output.h"
#include "upload/bluewave_import.h"
#include "upload/import_summary.h"
#include "upload/offline_config.h"
#include "upload/qwk_import.h"
#include "upload/reply_transfer.h"
#include "upload/upload.h"

namespace owlgate {
namespace {

void ShowReceiveFailure() {
  PrintLine("");
  PrintLine("");
  SetColor(kLightRed);
  PrintLine(" Error recieving reply bundle. Press any key...");
  WaitForAnyKey();
}

}  // namespace

void UploadSequence() {
  Flags().QwkMode = Settings().PacketType == kPacketQwk;
  EmptyDirectory(Config().WorkDir);
  ShowBeginTransfer("upload", ReplyPacketName(), " Press Ctrl-X several times to abort...");
  if (!ReceiveReply()) {
    LogNodeLine("Receiving reply packet " + ReplyPacketName() + " failed.");
    ShowReceiveFailure();
    return;
  }
  ImportSummary summary(ConfiguredReplyLimit());
  bool imported = false;
  // After an import whatever the archive held goes, links and directories
  // included.
  if (Flags().QwkMode) {
    if (UnpackQwkReply()) {
      ImportQwkReplies(summary);
      CloseQwkReply();
      RemoveImportedLocalPacket();
      EmptyDirectory(Config().WorkDir);
      imported = true;
    }
  } else if (UnpackBlueWaveReply()) {
    ImportBlueWaveReplies(summary);
    CloseBlueWaveReply();
    ApplyOfflineConfig(&summary);
    RemoveImportedLocalPacket();
    EmptyDirectory(Config().WorkDir);
    imported = true;
  }
  if (imported) {
    // Only an import that ran is an uploaded packet; its counts follow.
    LogUpload();
    LogNodeLine(summary.PostedText() + ".");
    LogNodeLine(summary.SkippedText() + ".");
    ShowImportSummary(summary);
  }
}

}  // namespace owlgate
