/*
 * Checks the small rules behind a packet's name and its on-screen figures by calling the helpers
 * with plain values, without a BBS fixture. The counter tests pass the number that
 * AdvancePacketCounter leaves in the settings on to PacketFileName, as the name carries it.
 */
#include "download/packet_name.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "download/packet_progress.h"
#include "external/command_template.h"

namespace owlgate {
namespace {

TEST(PacketCounter, QwkCountsOneToNineWhateverTheDay) {
  // The first case changes the day and still goes from 3 to 4. 255 must give 1, which a bare
  // modulo would miss: 255 % 9 + 1 is 4.
  struct Case {
    uint8_t Before;
    uint16_t LastDay;
    int Today;
    uint8_t After;
  } cases[] = {{3, 1, 4, 4}, {9, 1, 1, 1}, {0, 0, 0, 1}, {255, 2, 2, 1}};
  for (const Case& c : cases) {
    UserSettings s;
    s.PacketSequence = c.Before;
    s.LastPacketDay = c.LastDay;
    AdvancePacketCounter(s, c.Today, /*qwk=*/true);
    EXPECT_EQ(s.PacketSequence, c.After) << int(c.Before);
    EXPECT_EQ(PacketFileName("MYBBS", s.PacketSequence, true, c.Today),
              "MYBBS" + std::to_string(c.After) + ".QWK");
  }
}

TEST(PacketCounter, BlueWaveRestartsOnANewDay) {
  UserSettings s;
  s.PacketSequence = 2;
  s.LastPacketDay = 1;  // Monday
  AdvancePacketCounter(s, 1, /*qwk=*/false);
  EXPECT_EQ(PacketFileName("MYBBS", s.PacketSequence, false, 1), "MYBBS.MO3");
  AdvancePacketCounter(s, 2, /*qwk=*/false);
  EXPECT_EQ(s.LastPacketDay, 2);
  EXPECT_EQ(PacketFileName("MYBBS", s.PacketSequence, false, 2), "MYBBS.TU1");
  // Same day as the last packet, so this 1 comes from the wrap after 9, not from a new day.
  s.PacketSequence = 9;
  AdvancePacketCounter(s, 2, /*qwk=*/false);
  EXPECT_EQ(s.PacketSequence, 1);
}

TEST(TransferTime, EstimateAndClockText) {
  // 100000 bytes at 2400 bps (connect-rate index 5): 100000 div 240.
  EXPECT_EQ(100000u / (BaudRateFromCodes(0, 5) / 10), 416u);
  // 416 is 6 * 60 + 56. Hours aren't capped at two digits: 360000 seconds is 100 hours.
  struct Case {
    uint32_t Seconds;
    const char* Text;
  } cases[] = {{416, "00:06:56"}, {3600, "01:00:00"}, {60, "00:01:00"},
               {59, "00:00:59"},  {0, "00:00:00"},    {360000, "100:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(HmsText(c.Seconds), c.Text);
}

// The width is a minimum: 1994 comes back whole.
TEST(NumberText, TwoAndThreeDigits) {
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(12), "12");
  EXPECT_EQ(TwoDigits(1994), "1994");
  EXPECT_EQ(ThreeDigits(5), "005");
  EXPECT_EQ(ThreeDigits(42), "042");
  EXPECT_EQ(ThreeDigits(123), "123");
}

}  // namespace
}  // namespace owlgate
