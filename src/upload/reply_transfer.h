// Receiving a reply packet and unpacking it into the work directory.
//
// The packet is <id>.REP (QWK) or <id>.NEW (Blue Wave), <id> being
// Config().PacketId; it is received into, and looked for in, the current
// directory, and unpacked into Config().WorkDir. The unpack steps leave the
// reply index open (ReplyIndex()) for the import:
//   QWK        <id>.MSG, its first 128-byte block (the packet header) read;
//   Blue Wave  <id>.UPL when the packet holds one (the newer index, which
//              a door must prefer), its header read and the file positioned
//              at its first record; else <id>.UPI, its 55-byte header read.
#ifndef OWLGATE_UPLOAD_REPLY_TRANSFER_H_
#define OWLGATE_UPLOAD_REPLY_TRANSFER_H_

#include <string>

#include "platform/file.h"
#include "upload/bluewave_reply_records.h"

namespace owlgate {

enum class ReplyIndexKind { kNone, kQwkMessages, kUpi, kUpl };

struct ReplyIndexFile {
  platform::DosFile file;
  ReplyIndexKind kind = ReplyIndexKind::kNone;
  int64_t size = 0;
  UplHeader upl;  // kUpl only
};

// The index opened by the last successful unpack step.
ReplyIndexFile& ReplyIndex();

// <id> + ".REP" or ".NEW" after QwkMode.
std::string ReplyPacketName();

// Receives the packet with the caller's protocol (remote) or copies it from
// LocalUploadDir (local run). True when the transfer counts as successful.
bool ReceiveReply();
// Find, unpack, delete the received packets, open the index. On failure
// the caller has been told and has pressed a key.
bool UnpackQwkReply();
bool UnpackBlueWaveReply();
void CloseQwkReply();
void CloseBlueWaveReply();

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_TRANSFER_H_
