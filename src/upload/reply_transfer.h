// Receiving a reply packet and unpacking it into the work directory.
//
// The packet is <id>.REP (QWK) or <id>.NEW (Blue Wave), <id> being
// Config().PacketId; it is received into, and looked for in, this node's
// receive directory only (ReceiveDirectory(), emptied for every receive and
// the receive program's current directory), never the door directory, and
// unpacked into Config().WorkDir, this node's area. A received packet, or
// what it unpacks to, of more than kMaxReplyBytes is refused. The unpack
// steps leave the reply index open in the ReplyIndexFile the upload gives
// them, for the import:
//   QWK        <id>.MSG, its first 128-byte block (the packet header) read;
//   Blue Wave  <id>.UPL when the packet holds one (the newer index, which
//              a door must prefer), its header read and the file positioned
//              at its first record; else <id>.UPI, its 55-byte header read.
#ifndef OWLGATE_UPLOAD_REPLY_TRANSFER_H_
#define OWLGATE_UPLOAD_REPLY_TRANSFER_H_

#include <string>

#include "door/user_settings.h"
#include "packet/bluewave_reply_records.h"
#include "platform/file.h"

namespace owlgate {

enum class ReplyIndexKind { kNone, kQwkMessages, kUpi, kUpl };

struct ReplyIndexFile {
  platform::DosFile File;
  ReplyIndexKind Kind = ReplyIndexKind::kNone;
  int64_t Size = 0;
  UplHeader Upl;  // kUpl only
};

// The most a reply packet, and separately what it unpacks to, may hold.
inline constexpr int64_t kMaxReplyBytes = int64_t{64} * 1024 * 1024;

// The most bytes of the caller's line a receive program gets: the bound
// plus one relay buffer (the protocol's framing and escapes count too).
inline constexpr int64_t kMaxReplyLineBytes = kMaxReplyBytes + 65536;
// A file system with less room than this after a failed write is full.
inline constexpr int64_t kDiskFullMargin = 1024 * 1024;

inline constexpr const char* kDiskFullReceiving =
    "Disk full: your reply bundle was not received, nothing posted.";
inline constexpr const char* kDiskFullUnpacking =
    "Disk full: your reply bundle was not unpacked, nothing posted. Press any key.";
inline constexpr const char* kNotUnpacked =
    "Your reply bundle could not be unpacked; nothing posted. Press any key.";
inline constexpr const char* kTooLargeReceived =
    "Your reply bundle is larger than 64 MB and was refused.";
inline constexpr const char* kTooLargeUnpacked =
    "Your reply bundle unpacks to more than 64 MB and was refused. Press any key.";
inline constexpr const char* kNoLocalUploadDir =
    "No local upload directory is set up: nothing to import.";

// <id> + ".REP" for a QWK reply, ".NEW" for a Blue Wave one.
std::string ReplyPacketName(PacketType type);

// Receives the packet with the caller's protocol (remote) or copies it from
// LocalUploadDir (local run) into the emptied receive directory. True when
// the transfer counts as successful; a local copy that fails for any reason
// but a missing packet (which the unpack step reports) is a failure, and
// so is an empty LocalUploadDir.
bool ReceiveReply(PacketType type);
// A local run's packet in LocalUploadDir is deleted once it was imported,
// so the copy made for the import was a move and a second U finds nothing
// to post again.
void RemoveImportedLocalPacket(PacketType type);
// Find, unpack, delete the received packets, open the index. On failure
// the caller has been told and has pressed a key.
bool UnpackQwkReply(ReplyIndexFile& index);
bool UnpackBlueWaveReply(ReplyIndexFile& index);
void CloseQwkReply(ReplyIndexFile& index);
void CloseBlueWaveReply(ReplyIndexFile& index);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_TRANSFER_H_
