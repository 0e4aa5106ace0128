// The door's main menu screen, drawn by the main loop after each command.
#ifndef OWLGATE_SESSION_MAIN_MENU_H_
#define OWLGATE_SESSION_MAIN_MENU_H_

namespace owlgate {

// Draws the main menu (ANSI or plain variant by Flags().AnsiEnabled) and
// leaves the cursor after the "Command:" prompt.
void ShowMainMenu();

}  // namespace owlgate

#endif  // OWLGATE_SESSION_MAIN_MENU_H_
