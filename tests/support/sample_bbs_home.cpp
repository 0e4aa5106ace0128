/*
 * Applies the sample BBS helpers to the directory in Bbs; the settings and the lastread lookups
 * are tied to kSampleCaller.
 */
#include "support/sample_bbs_home.h"

#include <gtest/gtest.h>

#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"

namespace owlgate::testing {

// A failed ASSERT_TRUE is recorded but leaves only this method, so the calling test runs on unless
// it checks for the failure itself.
void SampleBbsHome::SetCallerSettings(uint8_t packet_type, uint8_t archiver, int16_t max_k) {
  UserSettings s;
  s.CallerName = kSampleCaller;
  s.PacketType = packet_type;
  s.Archiver = archiver;
  s.MaxPacketSizeK = max_k;
  s.PacketSequence = 3;
  ASSERT_TRUE(WriteSampleCallerSettings(Bbs.path(), s));
}

void SampleBbsHome::MakeCallerRemote() { ASSERT_TRUE(MakeSampleCallerRemote(Bbs.path())); }

int32_t SampleBbsHome::LastRead(const std::string& subboard) const {
  return SampleLastRead(Bbs.path(), subboard, kSampleCaller);
}

std::map<std::string, int32_t> SampleBbsHome::AllLastReads() const {
  return SampleLastReads(Bbs.path(), kSampleCaller);
}

}  // namespace owlgate::testing
