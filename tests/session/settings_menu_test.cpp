// The settings menus driven by scripted keys, read back from the local
// screen and OWLGATE.USR.
#include "session/settings_menu.h"

#include <gtest/gtest.h>

#include "door/door_config.h"
#include "door/settings_file.h"
#include "door/user_settings.h"
#include "session/session_fixture.h"
#include "session/settings_screen.h"

namespace owlgate::testing {
namespace {

class SettingsMenuTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Config().ArchiverNames = {"ZIP", "7-Zip", "ARJ", ""};
    Config().ProtocolNames = {"Zmodem", "", "Kermit", ""};
    LoadUserSettings("Ann Reader");  // record 0: archiver 1, protocol 1
    LoadUserSettings("Bob Writer");  // record 1, the caller under test
  }
};

TEST_F(SettingsMenuTest, OnlyNamedSlotsAreOfferedAndChosen) {
  keyboard_.Push("2");
  SelectProtocol();
  EXPECT_EQ(Settings().Protocol, 1);  // slot 2 has no name
  EXPECT_EQ(ScreenRow(1), "\xC4Please select an Protocol " + std::string(23, '\xC4') + "\xBF");
  EXPECT_EQ(ScreenRow(3), " <1>  Zmodem");
  EXPECT_EQ(ScreenRow(4), " <3>  Kermit");
  EXPECT_EQ(ScreenRow(5), "");
  EXPECT_EQ(ScreenRow(7), "\xC4 Your choice:");

  for (const auto& [key, want] : {std::pair{"3", 3}, {"4", 3}, {"x", 3}, {"1", 1}}) {
    keyboard_.Push(key);
    SelectProtocol();
    EXPECT_EQ(Settings().Protocol, want) << key;
  }
  // A slot number outside 1..4 left in a record shows an empty name.
  Settings().Archiver = 9;
  ShowSettingsScreen();
  EXPECT_EQ(ScreenRow(3), "  <Z> - Archiver Type        []");
}

TEST_F(SettingsMenuTest, EveryChangeIsSavedAtTheCallersRecord) {
  keyboard_.Push("z2x3p2s0250\rq");  // lower-case keys act like upper case
  ShowSettingsScreen();
  RunSettingsMenu();
  EXPECT_EQ(Settings().Archiver, 2);
  EXPECT_EQ(Settings().Protocol, 3);
  EXPECT_EQ(Settings().PacketType, kPacketQwk);
  EXPECT_EQ(Settings().MaxPacketSizeK, 250);
  const std::string record = UserFileRecord(1);
  ASSERT_EQ(record.size(), kUserSettingsSize);
  EXPECT_EQ(record.substr(0, 11),
            "\x0A"
            "Bob Writer");
  EXPECT_EQ(record.substr(33, 5), std::string("\x02\x03\x02\xFA\x00", 5));
  EXPECT_EQ(UserFileRecord(0)[33], '\x01');  // the other caller untouched

  // The redrawn screen shows the new values.
  EXPECT_EQ(ScreenRow(3), "  <Z> - Archiver Type        [7-Zip]");
  EXPECT_EQ(ScreenRow(4), "  <X> - Transfer Protocol    [Kermit]");
  EXPECT_EQ(ScreenRow(5), "  <P> - Packet Type          [QWK]");
  EXPECT_EQ(ScreenRow(6), "  <S> - Max. Packet Size     [250]");
}

TEST_F(SettingsMenuTest, ExtendedLocalKeysAreNoCommands) {
  // Down is 0, 50h ("P") and Del 0, 53h ("S"): the menu stays as it is.
  keyboard_.Push(std::string("\0P\0S", 4) + "Q");
  ShowSettingsScreen();
  const std::string packet_type_row = ScreenRow(5);
  RunSettingsMenu();
  EXPECT_EQ(ScreenRow(5), packet_type_row);
  EXPECT_EQ(Settings().PacketType, kPacketBlueWave);
  EXPECT_EQ(Settings().MaxPacketSizeK, 0);
}

TEST_F(SettingsMenuTest, SizeInput) {
  struct Case {
    const char* Keys;
    int16_t Before;
    int16_t After;
  } cases[] = {
      {"\r", 120, 120},      // nothing typed keeps the value
      {"0\r", 120, 0},       // no limit
      {"0250\r", 0, 250},    // leading zero
      {"12\x1B", 0, 12},     // ESC keeps what was typed
      {"99999\r", 0, 9999},  // a fifth digit is not taken
      {"1\b7\r", 0, 7},      // backspace
  };
  for (const Case& c : cases) {
    Settings().MaxPacketSizeK = c.Before;
    keyboard_.Push(c.Keys);
    SelectPacketSize();
    EXPECT_EQ(Settings().MaxPacketSizeK, c.After) << c.Keys;
  }
  Settings().MaxPacketSizeK = 0;
  ShowSettingsScreen();
  EXPECT_EQ(ScreenRow(6), "  <S> - Max. Packet Size     [No Limit]");
}

}  // namespace
}  // namespace owlgate::testing
