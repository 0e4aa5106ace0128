/*
 * Gives each test its own sample BBS in `dir_` and runs the door against it. SetUp builds the BBS;
 * the patch and config helpers then change its files, so they must come before Run or RunRemote,
 * which start the door. Render, Cells and AttrAt turn captured output into a screen that a test
 * can read by position.
 */
#include "e2e_session/sample_bbs_fixture.h"

#include <cstdlib>
#include <vector>

#include "bbsdata/user_file.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"
#include "terminal/ansi.h"

namespace owlgate::testing {

void SampleBbsTest::SetUp() { ASSERT_TRUE(MakeSampleBbs(dir_.path())); }

void SampleBbsTest::PatchSystemConfig(const std::function<void(SystemConfig&)>& change) {
  ASSERT_TRUE(PatchSampleSystemConfig(dir_.path(), change));
}

void SampleBbsTest::WriteDoorConfig(const std::string& text) {
  ASSERT_TRUE(ConfigureSampleDoor(dir_.path(), text));
}

// Reads the data files inside the test process, not through the door. The result is an empty name
// when either open fails; the test itself is not failed here.
std::string SampleBbsTest::CallerName() {
  ScopedChdir cwd(dir_.path());
  InitSharedFileLayer();
  InitSystemConfigLayer();
  InitUserFileLayer();
  if (!OpenBbsFiles(kBbsPartConfig | kBbsPartNodes)) return "";
  std::string name;
  if (OpenUserFile()) {
    name = ReadUser(BbsConfig().CallerRecord).Name;
    CloseUserFile();
  }
  CloseBbsFiles();
  return name;
}

DoorRunResult SampleBbsTest::Run(const std::string& keys) {
  DoorRunOptions o;
  o.BbsDir = dir_.path();
  o.Keys = keys;
  o.Env = {kNow};
  o.TimeLimitSeconds = 20;
  return RunDoor(o);
}

DoorRunResult SampleBbsTest::RunRemote(const std::string& line_keys) {
  DoorRunOptions o;
  o.BbsDir = dir_.path();
  o.Remote = true;
  o.LineKeys = line_keys;
  o.Env = {kNow};
  o.TimeLimitSeconds = 20;
  return RunDoor(o);
}

void Render(const std::string& stream, platform::LocalScreen& screen) {
  AnsiInterpreter ansi(screen);
  for (char c : stream) ansi.Put(static_cast<uint8_t>(c));
}

std::string Cells(const platform::LocalScreen& screen, int row, int col, int len) {
  std::string s;
  // Screen cells count from 0, so row 1, column 1 reads At(0, 0).
  for (int i = 0; i < len; ++i) s += static_cast<char>(screen.At(row - 1, col - 1 + i).Ch);
  return s;
}

uint8_t AttrAt(const platform::LocalScreen& screen, int row, int col) {
  return screen.At(row - 1, col - 1).Attr;
}

void ExpectGolden(const std::string& name, const std::string& got) {
  const std::string path = std::string(OWLGATE_SOURCE_DIR) + "/tests/e2e_session/golden/" + name;
  const char* update = std::getenv("OWLGATE_UPDATE_GOLDEN");
  // Any value but exactly "1" still compares. An updating run checks nothing except that the write
  // succeeded.
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WriteFileBytes(path, got));
    return;
  }
  std::string want;
  ASSERT_TRUE(ReadFileBytes(path, want)) << "missing " << path;
  EXPECT_EQ(got, want) << "differs from " << path;
}

}  // namespace owlgate::testing
