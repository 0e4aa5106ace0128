/*
 * Draws the menu in one of two forms, picked by Flags().AnsiEnabled at each call. The ANSI form
 * collects positioned, coloured pieces in one string and sends it with a single Print; the plain
 * form goes out line by line from the top. Both end on the "Command:" prompt without a line break,
 * and neither reads a key.
 */
#include "session/main_menu.h"

#include <string>

#include "common/door_flags.h"
#include "door/user_settings.h"
#include "platform/screen.h"
#include "session/screen_art.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

// The dark-blue band behind a heading: columns 1..46, the heading in white
// from `heading_col`.
std::string HeadingBand(int row, int heading_col, std::string_view heading) {
  constexpr int kBandWidth = 46;
  const std::string before(static_cast<size_t>(heading_col - 1), ' ');
  // The counts are unsigned, so heading_col - 1 plus the heading's length must not exceed 46, or
  // the subtraction wraps to a huge length. "Quick Mail Commands" (19 characters) from column 23
  // gets 22 blanks before it and 5 after.
  const std::string after(static_cast<size_t>(kBandWidth - (heading_col - 1)) - heading.size(),
                          ' ');
  return art::At(row, 1) + art::Paint(kWhite, before + std::string(heading) + after, kBlue);
}

// The menu's keys stand from column 2.
std::string KeyLine(int row, char key, std::string_view text) {
  return art::AnsiKeyLine(row, 2, key, text);
}

void ShowAnsiMenu() {
  const std::string h(1, art::kHorizontal);
  std::string s = art::ClearAnsi() + art::AnsiBanner();
  s += art::At(3, 1) + art::Paint(kMagenta, h + h) + art::Paint(kLightCyan, "Owlgate ") +
       art::Paint(kCyan, "Offline Mail Utility - ") + art::Paint(kGreen, "V1.00 ") +
       art::Paint(kMagenta, std::string(33, art::kHorizontal));
  s += HeadingBand(7, 23, "Quick Mail Commands");
  // The text starts at column 6 and is padded to 27 characters, which puts the packet type's
  // bracket at column 33.
  s += KeyLine(9, 'D', "- Download Mail Bundle     ") +
       art::Paint(kWhite, "[" + PacketTypeName(Settings().PacketType) + "]");
  s += KeyLine(10, 'U', "- Upload Mail Bundle");
  s += KeyLine(11, 'C', "- Configuration");
  s += KeyLine(12, '?', "- Help");
  s += HeadingBand(14, 32, "To Quit");
  s += art::At(16, 2) + art::Paint(kLightGreen, "<") + art::Paint(kWhite, "Q") +
       art::Paint(kLightGreen, "> ") + art::Paint(kCyan, "- ") +
       art::Paint(kLightCyan, "Quit (Return to BBS)");
  s += art::At(19, 1) + art::Paint(kMagenta, std::string(76, art::kHorizontal));
  // Stays last, because the cursor must rest behind the prompt.
  s += art::AnsiPrompt(21, "Command:");
  Print(s);
}

void ShowPlainMenu() {
  // The plain lines carry no colour codes, so the local screen is first set to light gray on
  // black.
  platform::GetLocalScreen().SetAttribute(0x07);
  ClearScreen();
  PrintLine(art::BannerRow(1));
  PrintLine(art::BannerRow(2));
  PrintLine("--OwlgateOffline Mail Utility - V1.00 ------------------------------------------");
  PrintLine("");
  PrintLine("");
  PrintLine("       Quick Mail Commands");
  PrintLine("       ~~~~~~~~~~~~~~~~~~~");
  PrintLine("");
  PrintLine(" <D> - Download Mail Bundle");
  PrintLine(" <U> - Upload Mail Bundle");
  PrintLine(" <C> - Configuration");
  PrintLine(" <?> - Help");
  PrintLine("");
  PrintLine("            To Quit");
  PrintLine("            ~~~~~~~");
  PrintLine("");
  PrintLine(" <Q> - Quit (Return to BBS)");
  PrintLine("");
  PrintLine("");
  PrintLine(std::string(76, '-'));
  PrintLine("");
  Print("---- Command:");
}

}  // namespace

void ShowMainMenu() {
  if (Flags().AnsiEnabled) {
    ShowAnsiMenu();
  } else {
    ShowPlainMenu();
  }
}

}  // namespace owlgate
