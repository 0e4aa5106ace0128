// DownloadCycle: one download, from the main menu's D to the lastread
// update. The main menu makes it for the caller and hands it to the scan,
// the packet writers, the mail command prompt, the transfer and the
// lastread update; it ends when the prompt returns.
//
// It refers to what outlives one download and belongs to the caller: the
// settings from OWLGATE.USR (the packet counter and day move in them) and
// the subboard table, whose counts a later D shows again without counting
// until a lastread update marks it unscanned. It refers to the mail store
// it reads (the BBS's files for the caller, or a test's), and it holds the
// packet type, the work directory and the state of the packet being built.
// Nothing of one download reaches another through the door context.
#ifndef OWLGATE_DOWNLOAD_DOWNLOAD_CYCLE_H_
#define OWLGATE_DOWNLOAD_DOWNLOAD_CYCLE_H_

#include <cstdint>
#include <string>
#include <utility>

#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/mail_store.h"
#include "download/packet_state.h"

namespace owlgate {

struct DownloadCycle {
  DownloadCycle(PacketType type, UserSettings& settings, SubboardTable& table, MailStore& store,
                std::string work_dir)
      : Type(type), Settings(settings), Table(table), Store(store), WorkDir(std::move(work_dir)) {}
  DownloadCycle(const DownloadCycle&) = delete;
  DownloadCycle& operator=(const DownloadCycle&) = delete;

  bool Qwk() const { return Type == kPacketQwk; }

  const PacketType Type;  // the format built: the writer and the packet's name
  UserSettings& Settings;
  SubboardTable& Table;  // the subboards scanned, packed and updated
  MailStore& Store;
  // Where the packet files are written and compressed: the node's work
  // area, a DOS directory name ending in its separator.
  const std::string WorkDir;
  PacketState Packet;
};

// The size limit in the writers' units: MaxPacketSizeK * 1024 bytes, or 0
// for no limit (0 or a negative setting).
int64_t PacketByteLimit(const UserSettings& settings);

// What both writers do first: no cut-off yet, and no entry marked as
// opened by this packet.
void BeginPacket(DownloadCycle& cycle);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_DOWNLOAD_CYCLE_H_
