// The caller's settings screen and its help.
#ifndef OWLGATE_SESSION_SETTINGS_SCREEN_H_
#define OWLGATE_SESSION_SETTINGS_SCREEN_H_

namespace owlgate {

// Draws the settings screen (ANSI or plain by Flags().AnsiEnabled).
void ShowSettingsScreen();
// The settings help screen (key ?), without waiting for a key.
void ShowSettingsHelp();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_SETTINGS_SCREEN_H_
