/*
 * Clears the screen and prints the transfer sentence piece by piece, switching colour before each
 * part so the file and protocol names stand out in light cyan.
 */
#include "door/transfer_prompt.h"

#include <string>

#include "door/door_config.h"
#include "terminal/output.h"

namespace owlgate {

void ShowBeginTransfer(std::string_view direction, std::string_view file_name, uint8_t protocol,
                       std::string_view abort_hint) {
  ClearScreen();
  SetColor(kBlue);
  PrintLine(std::string(64, '\xC4'));
  SetColor(kLightBlue);
  Print("   Please begin your " + std::string(direction) + " of ");
  SetColor(kLightCyan);
  Print(std::string(file_name) + " ");
  SetColor(kLightBlue);
  Print("with ");
  SetColor(kLightCyan);
  Print(SlotValue(Config().ProtocolNames, protocol));
  SetColor(kLightBlue);
  PrintLine(" now.");
  SetColor(kBlue);
  PrintLine(std::string(72, '\xC4'));
  // Set ahead of the hint, which would otherwise print in the blue of the rule above.
  SetColor(kWhite);
  PrintLine("");
  PrintLine(abort_hint);
}

}  // namespace owlgate
