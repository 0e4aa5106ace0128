// The settings key loop, the selection screens and the size screen.
#include "session/settings_menu.h"

#include <array>
#include <string>

#include "common/text.h"
#include "door/door_config.h"
#include "door/settings_file.h"
#include "door/user_settings.h"
#include "session/settings_screen.h"
#include "terminal/output.h"
#include "terminal/selection_screen.h"

namespace owlgate {
namespace {

// The largest size SelectPacketSize stores; it has the four digits the prompt takes and fits an
// int16_t.
constexpr int16_t kMaxPacketSizeK = 9999;

// The frame every selection screen starts with: the title shown after the
// "Command:" prompt, then a cleared screen with the request heading.
void SelectionFrame(std::string_view title, std::string_view request) {
  PrintLine(title);
  ClearScreen();
  PrintLine("");
  PrintSelectionHeading(request, 23);
}

void Choice(int number, std::string_view name) {
  PrintChoice(" <", std::to_string(number), ">", " " + std::string(name));
}

uint8_t AskChoice() {
  PrintChoicePrompt();
  return GetCommandKey();
}

// Slots 1..4 with a name are offered; a key picks a named slot only.
void SelectSlot(std::string_view title, std::string_view request,
                const std::array<std::string, kSlotCount>& names, uint8_t& setting) {
  SelectionFrame(title, request);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    // Empty slots are left out without renumbering: with names in slots 1 and 3 only, the screen
    // offers <1> and <3>, so the digit typed is still the slot number.
    if (!SlotValue(names, slot).empty()) Choice(slot, SlotValue(names, slot));
  }
  const uint8_t key = AskChoice();
  // The range test comes first, so SlotValue is asked only for slots from 1 to kSlotCount; '3'
  // gives slot 3. Other keys leave the setting as it was.
  if (key >= '1' && key <= '0' + kSlotCount) {
    const int slot = key - '0';
    // The digit of an empty slot is ignored, since that slot was not offered above.
    if (!SlotValue(names, slot).empty()) setting = static_cast<uint8_t>(slot);
  }
}

}  // namespace

void SelectArchiver() {
  // The setting is passed by reference and changed in place, in memory only; RunSettingsMenu does
  // the saving.
  SelectSlot(" Change Archive", "Please select an Archiver ", Config().ArchiverNames,
             Settings().Archiver);
}

void SelectProtocol() {
  SelectSlot(" Change Protocol", "Please select an Protocol ", Config().ProtocolNames,
             Settings().Protocol);
}

void SelectPacketType() {
  SelectionFrame(" Change Packet Format", "Please select a Packet Type ");
  Choice(1, PacketTypeName(kPacketBlueWave));
  Choice(2, PacketTypeName(kPacketQwk));
  const uint8_t key = AskChoice();
  if (key == '1') Settings().PacketType = kPacketBlueWave;
  if (key == '2') Settings().PacketType = kPacketQwk;
}

void SelectPacketSize() {
  SelectionFrame(" Change Maximum Packet Size", "Please select a Packet Size ");
  PrintLine("");
  SetColor(kCyan);
  PrintLine("This is the UNCOMPRESSED packet size limit.");
  PrintLine(" ");
  PrintLine("Select from 1-9999K. 0 = No Limit.");
  PrintLine(" ");
  PrintLine(" ");
  SetColor(kGreen);
  Print("[Max Size]---> ");
  SetColor(kWhite);
  std::string digits = ReadDigits(4);
  // Leaving here keeps an empty entry apart from a typed 0, which is stored and means no limit.
  if (digits.empty()) return;
  TrimInPlace(digits);
  int16_t size = StrToInt(digits);
  // Both bounds are applied before storing, so the setting stays in 0..9999; 0250 is stored as
  // 250.
  if (size < 0) size = 0;
  if (size > kMaxPacketSizeK) size = kMaxPacketSizeK;
  Settings().MaxPacketSizeK = size;
  // Saved here and not in the key loop, so that an empty entry returns without writing the file.
  SaveUserSettings();
}

// The loop begins by reading a key and draws nothing first, so the settings screen has to be on
// display before the call.
void RunSettingsMenu() {
  for (;;) {
    switch (GetCommandKey()) {
      case '?':
        ShowSettingsHelp();
        WaitForAnyKey();
        ShowSettingsScreen();
        break;
      case 'Z':
        SelectArchiver();
        // Runs even when the key chose nothing; the settings are then saved unchanged.
        SaveUserSettings();
        ShowSettingsScreen();
        break;
      case 'X':
        SelectProtocol();
        SaveUserSettings();
        ShowSettingsScreen();
        break;
      case 'P':
        SelectPacketType();
        SaveUserSettings();
        ShowSettingsScreen();
        break;
      case 'S':
        SelectPacketSize();
        ShowSettingsScreen();
        break;
      case 'Q':
        return;
      default:
        break;  // nothing redrawn
    }
  }
}

}  // namespace owlgate
