// The caller's settings screens (main-menu key C): archiver, protocol,
// packet type and largest uncompressed packet size. Every change is saved to
// OWLGATE.USR before the screen is redrawn.
#ifndef OWLGATE_SESSION_SETTINGS_MENU_H_
#define OWLGATE_SESSION_SETTINGS_MENU_H_

#include <string>

namespace owlgate {

// The key loop; returns on Q.
void RunSettingsMenu();

// The selection screens: draw, read one key, apply it to Settings().
void SelectArchiver();
void SelectProtocol();
void SelectPacketType();
// The size screen: read up to four digits; empty input keeps the value.
void SelectPacketSize();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_SETTINGS_MENU_H_
