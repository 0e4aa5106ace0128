/*
 * Sizes the packing bar from the subboard table and prints the notice for a full packet.
 */
#include "download/packet_progress.h"

#include "terminal/output.h"
#include "terminal/progress.h"

namespace owlgate {

void StartProgress(const SubboardTable& table) {
  // One step per entry plus one per offered new message: 3 entries with 5 messages give 8.
  int32_t total = table.Count();
  for (int k = 1; k <= table.Count(); ++k)
    if (table.OfferedForPacking(k)) total += table.Entry(k).NewCount;
  StartProgressFor(total);
}

void ShowPacketFull(const UserSettings& settings) {
  PrintLine(" ");
  PrintLine(" ");
  SetColor(kLightRed);
  PrintLine(std::string(12, '\xC4'));
  SetColor(kWhite);
  Print("Maximum Packet size reached! ");
  SetColor(kCyan);
  PrintLine("[" + std::to_string(settings.MaxPacketSizeK) + "k]");
  SetColor(kLightRed);
  PrintLine(std::string(12, '\xC4'));
  PrintLine(" ");
}

std::string ThreeDigits(uint8_t v) {
  std::string s = std::to_string(v);
  // A byte has at most three digits, so the subtraction cannot underflow.
  return std::string(3 - s.size(), '0') + s;
}

}  // namespace owlgate
