// Naming a packet and the caller's packet counter; connect rate and the
// transfer-time text of the packet summary.
#ifndef OWLGATE_DOWNLOAD_PACKET_NAME_H_
#define OWLGATE_DOWNLOAD_PACKET_NAME_H_

#include <cstdint>
#include <string>

#include "door/user_settings.h"

namespace owlgate {

// Two-letter day codes, 0 = Sunday.
inline constexpr const char* kDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Advances the counter for a new packet made on day `today` (0 Sunday):
// QWK counts 1..9 whatever the day; Blue Wave counts 1..9 within one day of
// the week and restarts at 1 on another day (LastPacketDay then becomes
// today).
void AdvancePacketCounter(UserSettings& settings, int today, bool qwk);

// QWK: id + counter + ".QWK" (MYBBS3.QWK); Blue Wave: id + "." + day code +
// counter (MYBBS.MO1).
std::string PacketFileName(const std::string& packet_id, uint8_t sequence, bool qwk, int today);

// The caller's connect rate in bits per second from the connect-rate index
// alone; 0 when the index names no rate.
uint32_t ConnectRate();

// "HH:MM:SS" (hours with all their digits above 99).
std::string HmsText(uint32_t seconds);
// Prints HmsText(seconds) as a line.
void FormatHms(uint32_t seconds);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_PACKET_NAME_H_
