// The settings screen and its help screen.
#include "session/settings_screen.h"

#include <string>

#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/user_settings.h"
#include "session/ansi_help.h"
#include "session/screen_art.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

// The setting holds a slot number; the name is looked up at each draw, so a new choice shows on
// the next redraw.
std::string ArchiverName() { return SlotValue(Config().ArchiverNames, Settings().Archiver); }
std::string ProtocolName() { return SlotValue(Config().ProtocolNames, Settings().Protocol); }

// Rows 1..9: 64, 56, ... 8 squares, then 4, in runs of four alternating
// between blue and light blue.
std::string Wedge() {
  std::string s;
  for (int row = 1; row <= 9; ++row) {
    // Row 1 gives 64, row 2 gives 56 and row 8 gives 64 - 56 = 8. The formula would reach 0 on row
    // 9, which gets a single run of 4 instead.
    const int width = row <= 8 ? 64 - 8 * (row - 1) : 4;
    s += art::At(row, 1);
    for (int run = 0; run * 4 < width; ++run) {
      // Adding the row shifts the pattern by one run per row: the first run of row 1 has an odd
      // sum and is light blue (9), that of row 2 an even sum and is blue (1).
      s += art::Paint((run + row) % 2 == 0 ? 1 : 9, std::string(4, art::kSquare));
    }
  }
  return s;
}

// The settings' keys stand from column 3.
std::string KeyLine(int row, char key, std::string_view text) {
  return art::AnsiKeyLine(row, 3, key, text);
}

// The fixed column lines up the opening brackets whatever the length of the key's text.
std::string Value(int row, const std::string& text) {
  return art::At(row, 30) + art::Paint(kWhite, "[" + text + "]");
}

// Collects the whole screen in one string and prints it once. The pieces carry their own
// positions, so only the ends of the order matter: the clear comes first, and the prompt last,
// because it leaves the cursor where the caller types.
void ShowAnsiSettings() {
  const std::string h(1, art::kHorizontal);
  const int16_t size = Settings().MaxPacketSizeK;
  std::string s = art::ClearAnsi() + Wedge();
  // Two dashes, the 22-character heading and 40 dashes make 64 columns, which puts the corner in
  // column 65, above the one that closes row 20. A heading of another length needs a different
  // dash count.
  s += art::At(10, 1) + art::Paint(kMagenta, h + h) + art::Paint(kWhite, "Owlgate Configuration:") +
       art::Paint(kMagenta, std::string(40, art::kHorizontal) + art::kTopRight);
  s += KeyLine(12, 'Z', "- Archiver Type") + Value(12, ArchiverName());
  s += KeyLine(13, 'X', "- Transfer Protocol") + Value(13, ProtocolName());
  s += KeyLine(14, 'P', "- Packet Type") + Value(14, PacketTypeName(Settings().PacketType));
  s += KeyLine(15, 'S', "- Max. Packet Size") +
       Value(15, size == 0 ? "No Limit" : std::to_string(size) + "k");
  s += KeyLine(17, '?', "- Help");
  // Built by hand because KeyLine has fixed colours, and this line uses brighter ones.
  s += art::At(18, 3) + art::Paint(kLightGreen, "<") + art::Paint(kWhite, "Q") +
       art::Paint(kLightGreen, "> ") + art::Paint(kLightCyan, "- Return to Owlgate");
  s += art::At(20, 1) + art::Paint(kMagenta, std::string(64, art::kHorizontal) + art::kBottomRight);
  s += art::AnsiPrompt(22, "Command:");
  Print(s);
}

// Has no cursor positions, so the order of the prints is the layout. The blanks inside the texts
// put each opening bracket in column 30, as in the ANSI variant.
void ShowPlainSettings() {
  ClearScreen();
  PrintLine("");
  // A hex escape takes in every hex digit after it. The O ends it here, but a heading starting
  // with a letter from A to F would need the literal split.
  PrintLine("\xC4\xC4Owlgate Configuration:" + std::string(40, art::kHorizontal) + art::kTopRight);
  PrintLine("");
  PrintLine("  <Z> - Archiver Type        [" + ArchiverName() + "]");
  PrintLine("  <X> - Transfer Protocol    [" + ProtocolName() + "]");
  PrintLine("  <P> - Packet Type          [" + PacketTypeName(Settings().PacketType) + "]");
  // The line stays open until the size is known; both branches below add the closing bracket.
  Print("  <S> - Max. Packet Size     [");
  const int16_t size = Settings().MaxPacketSizeK;
  PrintLine(size == 0 ? "No Limit]" : std::to_string(size) + "]");
  PrintLine("");
  PrintLine("  <?> - Help");
  PrintLine("  <Q> - Return to Owlgate");
  PrintLine("");
  PrintLine(std::string(64, art::kHorizontal) + art::kBottomRight);
  PrintLine("Command: ");
}

// The help texts; each entry is one screen line, "" an empty separator line
// (printed as one blank, as the plain screen does).
constexpr std::string_view kHelpLines[] = {
    "    <Z>   -    Archiver Type:   You may select one of up to four archivers",
    "                                to compress/decompress your packets...",
    "",
    "    <X>   -   Transfer Prot.:   You may select one of up to four protocols",
    "                                to download/upload your packets...",
    "",
    "    <P>   -      Packet Type:   You have the choice of either using the",
    "                                BlueWave-compatible packet format, or the",
    "                                QWK-standard format popular on some BBSs.",
    "",
    "    <S>   - Max. Packet Size:   Sets the maximum UNCOMPRESSED packet size",
    "                                in K. Messages will be added until this",
    "                                limit is reached.",
    "",
    "",
};

// Kept apart from the title text so that the ANSI screen can paint the dots and the title in
// different colours.
constexpr std::string_view kDots15 = "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA";
constexpr std::string_view kHelpTitle = "   Configuration    ";

}  // namespace

void ShowSettingsHelp() {
  const std::string title =
      std::string(kDots15) + std::string(kHelpTitle) + std::string(kDots15) + "\xFA";
  if (!Flags().AnsiEnabled) {
    PrintLine(std::string(45, art::kDoubleHoriz));
    PrintLine(title);
    PrintLine(std::string(58, art::kHorizontal));
    for (std::string_view line : kHelpLines) PrintLine(line.empty() ? " " : line);
    // Only the text is printed; RunSettingsMenu waits for the key and then redraws the settings.
    PrintLine(" \xC4\xC4\xC4 Press any key \xC4\xC4\xC4");
    return;
  }
  std::string s = art::ClearAnsi() + art::AnsiBanner();
  s += art::At(3, 1) + art::Paint(kMagenta, std::string(45, art::kDoubleHoriz));
  s += art::At(4, 1) + art::Paint(kLightGreen, kDots15) + art::Paint(kWhite, kHelpTitle) +
       art::Paint(kLightGreen, std::string(kDots15) + "\xFA");
  s += art::At(5, 1) + art::Paint(kMagenta, std::string(58, art::kHorizontal));
  int row = 6;
  // The fifteen entries fill rows 6 to 20. Row 22 holds the key prompt, so there is room for one
  // more entry before the two would touch.
  for (std::string_view line : kHelpLines) s += AnsiHelpLine(row++, line);
  // The dashes fade in and out around the text, and the closing reset keeps the last blue from
  // colouring later output.
  s += art::At(22, 2) + art::Paint(kBlue, "\xC4") + art::Paint(kLightBlue, "\xC4") +
       art::Paint(kCyan, "\xC4") + art::Paint(kLightCyan, " Press any key ") +
       art::Paint(kCyan, "\xC4") + art::Paint(kLightBlue, "\xC4") + art::Paint(kBlue, "\xC4") +
       art::Reset();
  Print(s);
}

void ShowSettingsScreen() {
  if (Flags().AnsiEnabled) {
    ShowAnsiSettings();
  } else {
    ShowPlainSettings();
  }
}

}  // namespace owlgate
