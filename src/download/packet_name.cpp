/*
 * Counts a caller's packets in the settings, builds packet file names from a given counter, and
 * formats transfer times.
 */
#include "download/packet_name.h"

#include "bbsdata/system_config.h"
#include "common/text.h"
#include "external/command_template.h"
#include "terminal/output.h"

namespace owlgate {

void AdvancePacketCounter(UserSettings& settings, int today, bool qwk) {
  if (today == settings.LastPacketDay || qwk) {
    settings.PacketSequence = static_cast<uint8_t>(settings.PacketSequence + 1);
  } else {
    // Only this branch stores the day, so a QWK packet leaves the Blue Wave day as it was.
    settings.LastPacketDay = static_cast<uint16_t>(today);
    settings.PacketSequence = 1;
  }
  // Keeps the counter to one digit in the name: 9 becomes 10 and then 1, and a stored 255 wraps to
  // 0 and then 1.
  if (settings.PacketSequence == 0 || settings.PacketSequence > 9) settings.PacketSequence = 1;
}

std::string PacketFileName(const std::string& packet_id, uint8_t sequence, bool qwk, int today) {
  const std::string counter = std::to_string(sequence);
  if (qwk) return packet_id + counter + ".QWK";
  // A day outside 0 to 6 must not index the table.
  const char* day = today >= 0 && today < 7 ? kDayCodes[today] : "XX";
  return packet_id + "." + day + counter;
}

uint32_t ConnectRate() {
  // A fixed port-rate code of 0 never decides, so only the index counts.
  return BaudRateFromCodes(0, BbsConfig().ConnectRateIndex);
}

std::string HmsText(uint32_t seconds) {
  const uint32_t hours = seconds / 3600;
  const uint32_t rest = seconds % 3600;
  // 3725 seconds gives 1, 2 and 5: "01:02:05".
  return TwoDigits(static_cast<int32_t>(hours)) + ":" + TwoDigits(static_cast<int32_t>(rest / 60)) +
         ":" + TwoDigits(static_cast<int32_t>(rest % 60));
}

void FormatHms(uint32_t seconds) { PrintLine(HmsText(seconds)); }

}  // namespace owlgate
