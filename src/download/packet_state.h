// State one download cycle shares between the scan, the packet writers, the
// mail command prompt and the lastread update.
#ifndef OWLGATE_DOWNLOAD_PACKET_STATE_H_
#define OWLGATE_DOWNLOAD_PACKET_STATE_H_

#include <cstdint>
#include <string>

namespace owlgate {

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
};

PacketState& Packet();

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PACKET_STATE_H_
