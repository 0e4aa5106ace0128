// The state of the packet a download builds (download_cycle.h holds it),
// shared by the scan, the packet writers, the packet files, the mail
// command prompt and the lastread update.
#ifndef OWLGATE_DOWNLOAD_PACKET_STATE_H_
#define OWLGATE_DOWNLOAD_PACKET_STATE_H_

#include <cstdint>
#include <string>

namespace owlgate {

// The first file error met while a packet is built: a packet file that
// could not be created or written (a full disk, EIO, EDQUOT, EFBIG), a
// reader file that could not be copied in, or an archiver that failed for
// want of room. Code 0: none.
struct PacketFault {
  int Code = 0;          // DOS error code (101 disk full)
  std::string DosName;   // the file as the door names it
  std::string HostPath;  // where that is on this host
};

struct PacketState {
  // Where the packet size limit stopped packing: the number of the last
  // message packed and its subboard's name. 0 / empty = no cut-off. Set by
  // the writers at most once per packet; read and cleared by the lastread
  // update.
  int32_t CutoffNumber = 0;
  std::string CutoffArea;  // at most 8 characters
  // The last scan showed at least one row.
  bool HaveNewMail = false;
  // Messages written into the packet being built (for the log); set to 0
  // by the mail prompt before a writer runs, one more per message written.
  int32_t MessagesPacked = 0;
  // Cleared by the mail prompt before a writer runs. Once set, every later
  // packet write is dropped and the walk over new messages ends, so the
  // writer returns soon; the prompt then reports it, empties the work area
  // and moves nothing.
  PacketFault Fault;
};

// Records `code` on `dos_name` as the packet's fault unless one is recorded
// already (the first error is the one reported).
void NotePacketFault(PacketState& packet, int code, const std::string& dos_name);
inline bool PacketFailed(const PacketState& packet) { return packet.Fault.Code != 0; }

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PACKET_STATE_H_
