/*
 * Clears the screen and prints a coloured prompt naming the transfer's direction, the file and the
 * protocol, whose name is looked up in the configured list by the user's setting; the abort hint
 * follows under a second rule.
 */
#include "transfer/transfer_prompt.h"

#include <string>

#include "door/door_config.h"
#include "door/user_settings.h"
#include "terminal/output.h"

namespace owlgate {

void ShowBeginTransfer(std::string_view direction, std::string_view file_name,
                       std::string_view abort_hint) {
  ClearScreen();
  SetColor(1);
  PrintLine(std::string(64, '\xC4'));
  SetColor(9);
  Print("   Please begin your " + std::string(direction) + " of ");
  SetColor(11);
  Print(std::string(file_name) + " ");
  SetColor(9);
  Print("with ");
  SetColor(11);
  Print(SlotValue(Config().ProtocolNames, Settings().Protocol));
  SetColor(9);
  PrintLine(" now.");
  SetColor(1);
  PrintLine(std::string(72, '\xC4'));
  SetColor(15);
  PrintLine("");
  PrintLine(abort_hint);
}

}  // namespace owlgate
