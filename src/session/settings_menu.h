// The caller's settings screens (main-menu key C): archiver, protocol,
// packet type and largest uncompressed packet size. Every change is saved to
// OWLGATE.USR before the screen is redrawn.
#ifndef OWLGATE_SESSION_SETTINGS_MENU_H_
#define OWLGATE_SESSION_SETTINGS_MENU_H_

#include <string>

namespace owlgate {

// Draws the settings screen (ANSI or plain by Flags().AnsiEnabled).
void ShowSettingsScreen();
// The key loop; returns on Q.
void RunSettingsMenu();
// The settings help screen (key ?), without waiting for a key.
void ShowSettingsHelp();

// The selection screens: draw, read one key, apply it to Settings().
void SelectArchiver();
void SelectProtocol();
void SelectPacketType();
// The size screen: read up to four digits; empty input keeps the value.
void SelectPacketSize();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_SETTINGS_MENU_H_
