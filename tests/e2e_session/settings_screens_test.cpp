// The settings screens through the real door, and the caller's record they
// leave in OWLGATE.USR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/user_settings.h"
#include "e2e_session/sample_bbs_fixture.h"

namespace owlgate::testing {
namespace {

// The constants below are built from kClear and kDots15 at start-up, in order of definition, so
// both must stay above the strings that use them.
const std::string kClear = "\x1B[2J\x0C";
std::string Rule(size_t n) { return std::string(n, '\xC4'); }

// The four values go in as the caller sees them, so the size is text such as "250" or "No Limit".
// Both rules end in column 65: the top one is 2 + 22 + 40 bytes and a corner, the bottom one 64
// and a corner.
std::string PlainSettings(const std::string& archiver, const std::string& protocol,
                          const std::string& type, const std::string& size) {
  return kClear + "\r\n\xC4\xC4Owlgate Configuration:" + Rule(40) + "\xBF\r\n\r\n" +
         "  <Z> - Archiver Type        [" + archiver + "]\r\n" + "  <X> - Transfer Protocol    [" +
         protocol + "]\r\n" + "  <P> - Packet Type          [" + type + "]\r\n" +
         "  <S> - Max. Packet Size     [" + size + "]\r\n" +
         "\r\n  <?> - Help\r\n  <Q> - Return to Owlgate\r\n\r\n" + Rule(64) +
         "\xD9\r\nCommand: \r\n";
}

// `title` is what the door prints after the settings prompt, before it clears the screen, so it
// comes ahead of kClear. The text stops at the prompt because the key pressed there is not echoed;
// the next settings screen follows directly.
std::string PlainSelection(const std::string& title, const std::string& request,
                           const std::string& choices) {
  return title + "\r\n" + kClear + "\r\n\xC4" + request + Rule(23) + "\xBF\r\n\r\n" + choices +
         "\r\n\r\n\xC4 Your choice: ";
}

// Ends at the input prompt. Unlike the selection screens this field echoes what is typed, so a
// test appends the expected echo itself.
const std::string kPlainSize = " Change Maximum Packet Size\r\n" + kClear +
                               "\r\n\xC4Please select a Packet Size " + Rule(23) +
                               "\xBF\r\n\r\n\r\n" +
                               "This is the UNCOMPRESSED packet size limit.\r\n \r\n"
                               "Select from 1-9999K. 0 = No Limit.\r\n \r\n \r\n[Max Size]---> ";

const std::string kDots15(15, '\xFA');
const std::string kPlainSettingsHelp =
    std::string(45, '\xCD') + "\r\n" + kDots15 + "   Configuration    " + kDots15 + "\xFA\r\n" +
    Rule(58) + "\r\n" +
    "    <Z>   -    Archiver Type:   You may select one of up to four archivers\r\n"
    "                                to compress/decompress your packets...\r\n \r\n"
    "    <X>   -   Transfer Prot.:   You may select one of up to four protocols\r\n"
    "                                to download/upload your packets...\r\n \r\n"
    "    <P>   -      Packet Type:   You have the choice of either using the\r\n"
    "                                BlueWave-compatible packet format, or the\r\n"
    "                                QWK-standard format popular on some BBSs.\r\n \r\n"
    "    <S>   - Max. Packet Size:   Sets the maximum UNCOMPRESSED packet size\r\n"
    "                                in K. Messages will be added until this\r\n"
    "                                limit is reached.\r\n \r\n \r\n"
    " \xC4\xC4\xC4 Press any key \xC4\xC4\xC4\r\n";

// Records lie end to end and `n` counts from 0, so record 1 needs a file of at least two records.
// EXPECT_GE reports a short file but does not stop, hence the second check: it returns a default
// record instead of reading past the end of `file`.
UserSettings RecordAt(const std::string& file, int n) {
  EXPECT_GE(file.size(), (n + 1) * kUserSettingsSize);
  if (file.size() < (n + 1) * kUserSettingsSize) return UserSettings();
  return DecodeUserSettings(Bytes(
      reinterpret_cast<const uint8_t*>(file.data()) + n * kUserSettingsSize, kUserSettingsSize));
}

// Leaves a gap in the protocol list, so the tests can tell a slot number from a position: Kermit
// is second on the screen, yet it is chosen with 3 and saved as 3.
class SettingsScreens : public SampleBbsTest {
 protected:
  void SetUp() override {
    // The base class has to create the BBS first; the door configuration is written into its
    // directory.
    SampleBbsTest::SetUp();
    // Archivers 1 and 2, protocols 1 and 3 (slot 2 left undefined).
    WriteDoorConfig(
        "ProtocolNames[2] =\n"
        "ProtocolDownloadCommands[2] =\n"
        "ProtocolUploadCommands[2] =\n"
        "ProtocolNames[3] = Kermit\n");
  }
};

TEST_F(SettingsScreens, PlainScreensAndTheSavedRecord) {
  UsePlainCaller();
  // C opens the settings, ? shows the help and k leaves it. Z2, X3 and P2 each pick from a list,
  // S0250 and Enter set the size, w is a key the menu ignores, and the two Qs leave the settings
  // and then the door.
  const DoorRunResult r = Run("C?kZ2X3P2S0250\rwQQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  const std::string& out = r.out();
  const size_t settings = out.find(kClear + "\r\n\xC4\xC4Owlgate Configuration:");
  ASSERT_NE(settings, std::string::npos);
  const std::string menu_tail = "---- Command:";
  const std::string want = PlainSettings("ZIP", "Zmodem", "BlueWave", "No Limit") +
                           kPlainSettingsHelp +
                           PlainSettings("ZIP", "Zmodem", "BlueWave", "No Limit") +
                           PlainSelection(" Change Archive", "Please select an Archiver ",
                                          " <1>  ZIP\r\n <2>  7-Zip\r\n") +
                           PlainSettings("7-Zip", "Zmodem", "BlueWave", "No Limit") +
                           PlainSelection(" Change Protocol", "Please select an Protocol ",
                                          " <1>  Zmodem\r\n <3>  Kermit\r\n") +
                           PlainSettings("7-Zip", "Kermit", "BlueWave", "No Limit") +
                           PlainSelection(" Change Packet Format", "Please select a Packet Type ",
                                          " <1>  BlueWave\r\n <2>  QWK\r\n") +
                           PlainSettings("7-Zip", "Kermit", "QWK", "No Limit") + kPlainSize +
                           "0250" + PlainSettings("7-Zip", "Kermit", "QWK", "250");
  // "w" drew nothing; Q went back to the main menu, the last thing shown.
  const size_t menu = out.find(kClear, settings + want.size());
  // The search for the next clear starts past the expected length, which skips the clears inside
  // `want`. Extra bytes before that clear make the substring longer and fail the comparison.
  EXPECT_EQ(out.substr(settings, menu - settings), want);
  EXPECT_EQ(out.substr(out.size() - menu_tail.size()), menu_tail);

  // A first caller on a new file: record 0, holding the choices.
  const std::string file = File("OWLGATE.USR");
  // Exactly one record: changing four settings in one session must not append a record for each
  // change.
  ASSERT_EQ(file.size(), kUserSettingsSize);
  const UserSettings s = RecordAt(file, 0);
  EXPECT_EQ(s.CallerName, CallerName());
  EXPECT_EQ(s.RecordNumber, 0);
  EXPECT_EQ(s.Archiver, 2);
  EXPECT_EQ(s.Protocol, 3);
  EXPECT_EQ(s.PacketType, kPacketQwk);
  // The field echoed "0250" as typed, but the number is saved, and shown in the menu, without the
  // leading zero.
  EXPECT_EQ(s.MaxPacketSizeK, 250);
}

// A terminal's Backspace key sends DEL: it erases in the size field.
TEST_F(SettingsScreens, DelErasesInThePacketSizeField) {
  UsePlainCaller();
  // The literal is split because a hex escape takes every hex digit after it: "\x7F" directly
  // followed by "20" would be read as one escape.
  const DoorRunResult r =
      Run("CS1234\x7F\x7F\x7F\x7F"
          "20\rQQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  // Each DEL is answered with backspace, space, backspace, which wipes one digit. Four of them
  // empty the field of "1234" before 20 is typed.
  EXPECT_NE(r.out().find(kPlainSize + "1234" + "\b \b\b \b\b \b\b \b20" +
                         PlainSettings("ZIP", "Zmodem", "BlueWave", "20")),
            std::string::npos)
      << r.out();
  EXPECT_EQ(RecordAt(File("OWLGATE.USR"), 0).MaxPacketSizeK, 20);
}

TEST_F(SettingsScreens, ANameDifferingOnlyInCaseGetsItsOwnRecord) {
  std::string lower = CallerName();
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Without a capital letter in the sample name both names would be equal and the test would prove
  // nothing.
  ASSERT_NE(lower, CallerName());
  UserSettings other;
  other.CallerName = lower;
  // Differs from the default of 1 checked at the end, so settings taken over from this record
  // would show.
  other.Archiver = 2;
  other.Protocol = 2;
  std::vector<uint8_t> rec(kUserSettingsSize);
  EncodeUserSettings(other, rec);
  ASSERT_TRUE(WriteFileBytes(dir_.File("OWLGATE.USR"), std::string(rec.begin(), rec.end())));

  const DoorRunResult r = Run("CX3QQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  const std::string file = File("OWLGATE.USR");
  // The door must add a second record and leave the first one byte for byte as it was.
  ASSERT_EQ(file.size(), 2 * kUserSettingsSize);
  EXPECT_EQ(file.substr(0, kUserSettingsSize), std::string(rec.begin(), rec.end()));
  const UserSettings mine = RecordAt(file, 1);
  EXPECT_EQ(mine.CallerName, CallerName());
  EXPECT_EQ(mine.RecordNumber, 1);
  EXPECT_EQ(mine.Protocol, 3);
  EXPECT_EQ(mine.Archiver, 1);  // the new-caller default
}

TEST_F(SettingsScreens, AnsiScreensDrawWhereTheyBelong) {
  const DoorRunResult r = Run("CS0250\r?kQQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  const std::string& out = r.out();
  // Marks the start of an ANSI screen. The size screen clears without the colour sequence in
  // front, so it is not counted.
  const std::string start = "\x1B[40m\x1B[2J";
  // Streams: menu, settings, (size screen: plain clears), settings, help,
  // settings, menu.
  std::vector<size_t> at;
  for (size_t p = out.find(start); p != std::string::npos; p = out.find(start, p + 1))
    at.push_back(p);
  // The slices below pick screens by index, so the count must be exact: 0 and 5 are the main menu,
  // 1, 2 and 4 the settings, 3 the help.
  ASSERT_EQ(at.size(), 6u);
  // Cut at the size prompt's title, because the plain size screen lies between this screen and
  // at[2].
  const std::string settings = out.substr(at[1], out.find(" Change Maximum", at[1]) - at[1]);
  ExpectGolden("settings_ansi.bin", settings);
  ExpectGolden("settings_help_ansi.bin", out.substr(at[3], at[4] - at[3]));

  platform::LocalScreen screen;
  Render(out.substr(at[2], at[3] - at[2]), screen);  // after the size was set
  // Number of blocks in each row of the wedge. One cell more is read and must be blank, so row 1
  // needs 64 blocks and a space in column 65.
  const int wedge[] = {64, 56, 48, 40, 32, 24, 16, 8, 4};
  for (int row = 1; row <= 9; ++row) {
    const int n = wedge[row - 1];
    EXPECT_EQ(Cells(screen, row, 1, n + 1), std::string(n, '\xFE') + " ") << row;
    // The low four bits are the foreground colour, which must change between columns 1 and 5. In
    // row 9, with 4 blocks, column 5 is already the blank after them.
    EXPECT_NE(AttrAt(screen, row, 1) & 0x0F, AttrAt(screen, row, 5) & 0x0F) << row;
  }
  EXPECT_EQ(Cells(screen, 10, 1, 65), "\xC4\xC4Owlgate Configuration:" + Rule(40) + "\xBF");
  // Column 3 is the first letter of the title, after two rule bytes; 0Fh is bright white on black.
  EXPECT_EQ(AttrAt(screen, 10, 3), 0x0F);
  EXPECT_EQ(Cells(screen, 12, 3, 32), "<Z> - Archiver Type        [ZIP]");
  EXPECT_EQ(Cells(screen, 13, 30, 8), "[Zmodem]");
  EXPECT_EQ(Cells(screen, 14, 30, 10), "[BlueWave]");
  // The ANSI screen adds a "k" that the plain one lacks. The space after the bracket shows that
  // nothing is left over behind the value.
  EXPECT_EQ(Cells(screen, 15, 3, 34), "<S> - Max. Packet Size     [250k] ");
  EXPECT_EQ(AttrAt(screen, 15, 30), 0x0F);
  EXPECT_EQ(Cells(screen, 17, 3, 10), "<?> - Help");
  EXPECT_EQ(Cells(screen, 18, 3, 23), "<Q> - Return to Owlgate");
  EXPECT_EQ(Cells(screen, 20, 1, 65), Rule(64) + "\xD9");
  EXPECT_EQ(Cells(screen, 22, 1, 13), "\xC4\xC4\xC4\xC4 Command:");

  platform::LocalScreen help;
  // Drawn on a screen of its own, so no cell of the settings screen can satisfy the help checks.
  Render(out.substr(at[3], at[4] - at[3]), help);
  EXPECT_EQ(Cells(help, 6, 5, 30), "<Z>   -    Archiver Type:   Yo");
  EXPECT_EQ(Cells(help, 18, 33, 17), "limit is reached.");
  EXPECT_NE(Cells(help, 22, 2, 30).find(" Press any key "), std::string::npos);
  EXPECT_EQ(RecordAt(File("OWLGATE.USR"), 0).MaxPacketSizeK, 250);
}

}  // namespace
}  // namespace owlgate::testing
