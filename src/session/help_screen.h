// The main menu's help screen (key ?).
#ifndef OWLGATE_SESSION_HELP_SCREEN_H_
#define OWLGATE_SESSION_HELP_SCREEN_H_

namespace owlgate {

// Draws the help screen, ending with the "Press any key" line; the caller
// reads the key.
void ShowHelpScreen();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_HELP_SCREEN_H_
