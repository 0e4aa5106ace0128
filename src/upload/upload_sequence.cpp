#include "upload/upload_sequence.h"

#include "door/door_config.h"
#include "door/door_log.h"
#include "door/subboard_table.h"
#include "door/transfer_prompt.h"
#include "door/user_settings.h"
#include "external/delete_files.h"
#include "terminal/output.h"
#include "upload/bluewave_import.h"
#include "upload/import_summary.h"
#include "upload/offline_config.h"
#include "upload/qwk_import.h"
#include "upload/reply_import.h"
#include "upload/reply_owner.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

void ShowReceiveFailure() {
  PrintLine("");
  PrintLine("");
  SetColor(kLightRed);
  PrintLine(" Error recieving reply bundle. Press any key...");
  WaitForAnyKey();
}

// A local packet holding a reply that could not be saved stays in
// LocalUploadDir, so the next upload posts what is missing (what was
// posted is not posted twice).
void RemoveLocalPacketIfAllSaved(PacketType type, const ImportSummary& summary) {
  if (summary.skipped(SkipReason::kNotSaved) == 0) RemoveImportedLocalPacket(type);
}

}  // namespace

void UploadSequence(PacketType type) {
  EmptyDirectory(Config().WorkDir);
  ShowBeginTransfer("upload", ReplyPacketName(type), Settings().Protocol,
                    " Press Ctrl-X several times to abort...");
  if (!ReceiveReply(type)) {
    LogNodeLine("Receiving reply packet " + ReplyPacketName(type) + " failed.");
    ShowReceiveFailure();
    return;
  }
  ImportSummary summary(ConfiguredReplyLimit());
  ReplyIndexFile index;
  bool imported = false;
  // After an import whatever the archive held goes, links and directories
  // included.
  // Another local caller's packet is neither imported nor removed: nothing
  // of it (replies, memberships, offline configuration) touches this caller.
  if (type == kPacketQwk) {
    if (UnpackQwkReply(index)) {
      if (LeftForAnotherCaller(type, index, CallerUser().Name)) {
        CloseQwkReply(index);
      } else {
        {
          // The import's bases close when it ends.
          ReplyImport import(type, index, CallerTable(), CallerUser(), summary);
          ImportQwkReplies(import);
        }
        CloseQwkReply(index);
        RemoveLocalPacketIfAllSaved(type, summary);
        imported = true;
      }
      EmptyDirectory(Config().WorkDir);
    }
  } else if (UnpackBlueWaveReply(index)) {
    if (LeftForAnotherCaller(type, index, CallerUser().Name)) {
      CloseBlueWaveReply(index);
    } else {
      {
        ReplyImport import(type, index, CallerTable(), CallerUser(), summary);
        ImportBlueWaveReplies(import);
      }
      CloseBlueWaveReply(index);
      // Joining and leaving write the member files too: after a file
      // error they wait for the next upload.
      if (!summary.stopped_at_failure()) ApplyOfflineConfig(CallerTable(), CallerUser(), &summary);
      RemoveLocalPacketIfAllSaved(type, summary);
      imported = true;
    }
    EmptyDirectory(Config().WorkDir);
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
