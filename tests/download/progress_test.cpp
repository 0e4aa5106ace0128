#include "terminal/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "common/door_flags.h"
#include "download/mail_fixture.h"
#include "platform/screen.h"

namespace owlgate::testing {
namespace {

using ProgressTest = MailFixture;

TEST_F(ProgressTest, AnsiFrameIsFilledInPlace) {
  Flags().AnsiEnabled = true;
  StartProgressFor(80);  // 40 cells, a block every second step
  EXPECT_EQ(ScreenRow(0), "\xB3" + std::string(40, '\xFE') + "\xB3");
  EXPECT_EQ(platform::GetLocalScreen().cursor_col(), 1);  // back on the first cell
  for (int i = 0; i < 3; ++i) StepProgress();
  // Step 1 rounds 0.5 up; step 2 gives 1 again; step 3 gives 2 (1.5 up).
  EXPECT_EQ(ProgressCellsDrawn(), 2);
  for (int i = 3; i < 80; ++i) StepProgress();
  EXPECT_EQ(ScreenRow(0), "\xB3" + std::string(40, '\xDB') + "\xB3");
}

TEST_F(ProgressTest, StepsBeyondTheTotalDrawPastTheFrame) {
  // Three packed areas, 37 messages, a table of 10: 47 counted, 50 steps.
  StartProgressFor(47);
  EXPECT_EQ(ScreenRow(0), "");  // no frame without ANSI
  for (int i = 0; i < 50; ++i) StepProgress();
  EXPECT_EQ(ProgressCellsDrawn(), 43);
  EXPECT_EQ(ScreenRow(0), std::string(43, '\xDB'));
}

TEST_F(ProgressTest, SmallAndEmptyTotals) {
  StartProgressFor(3);
  StepProgress();
  EXPECT_EQ(ProgressCellsDrawn(), 1);
  StartProgressFor(0);
  StepProgress();
  EXPECT_EQ(ProgressCellsDrawn(), 0);
}

}  // namespace
}  // namespace owlgate::testing
