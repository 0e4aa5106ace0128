// End-to-end session tests: a fresh sample BBS (owlgate-bbs init) in a
// temporary directory for each test, run through the real door executable.
#ifndef OWLGATE_TESTS_E2E_SESSION_SAMPLE_BBS_FIXTURE_H_
#define OWLGATE_TESTS_E2E_SESSION_SAMPLE_BBS_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bbsdata/system_config.h"
#include "platform/screen.h"
#include "support/door_runner.h"
#include "support/test_util.h"

namespace owlgate::testing {

inline constexpr char kNow[] = "OWLGATE_NOW=2026-12-22T10:00:00";

class SampleBbsTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Changes CONFIG.SL2 of the sample BBS.
  void PatchSystemConfig(const std::function<void(SystemConfig&)>& change);
  void UsePlainCaller() {
    PatchSystemConfig([](SystemConfig& c) { c.CallerAnsi = 0; });
  }
  void UseRemoteCaller() {
    PatchSystemConfig([](SystemConfig& c) {
      c.RemoteFlagA = 1;
      c.RemoteFlagB = 1;
      c.ComPort = 1;
    });
  }
  // Writes CONFIG.OWG through owlgate-config from `text` lines.
  void WriteDoorConfig(const std::string& text);
  // The name of the caller on node 1, read through the door's data layer.
  std::string CallerName();

  DoorRunResult Run(const std::string& keys);
  DoorRunResult RunRemote(const std::string& line_keys);

  std::string File(const std::string& name) const { return ReadFileBytes(dir_.File(name)); }

  TempDir dir_;
};

// Draws `stream` on an 80 x 25 screen with the door's own ANSI interpreter.
void Render(const std::string& stream, platform::LocalScreen& screen);
// `len` characters of row `row`, from column `col` (both 1-based).
std::string Cells(const platform::LocalScreen& screen, int row, int col, int len);
// The attribute at row, column (1-based).
uint8_t AttrAt(const platform::LocalScreen& screen, int row, int col);

// Compares `got` with tests/e2e_session/golden/<name>; with
// OWLGATE_UPDATE_GOLDEN=1 in the environment the file is (re)written.
void ExpectGolden(const std::string& name, const std::string& got);

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_E2E_SESSION_SAMPLE_BBS_FIXTURE_H_
