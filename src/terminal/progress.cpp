/*
 * Keeps one bar's step count and scale in the door context; StartProgressFor must come first,
 * since until then the scale is 0 and StepProgress prints nothing.
 */
#include "terminal/progress.h"

#include <cmath>

#include "common/door_context.h"
#include "common/door_flags.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

constexpr int32_t kMaxBarWidth = 40;

struct ProgressBar {
  double Steps = 0;
  double Drawn = 0;
  double Scale = 0;
};

ProgressBar& Bar() { return DoorContext::Current().Get<ProgressBar>(); }

}  // namespace

void StartProgressFor(int32_t total) {
  ProgressBar& bar = Bar();
  bar.Steps = 0;
  bar.Drawn = 0;
  const int32_t width = total > kMaxBarWidth ? kMaxBarWidth : (total > 0 ? total : 0);
  bar.Scale = total > 0 ? static_cast<double>(width) / total : 0.0;
  if (Flags().AnsiEnabled) {
    SetColor(kGreen);
    Print("\xB3");
    SetColor(kLightCyan);
    Print(std::string(static_cast<size_t>(width), '\xFE'));
    SetColor(kGreen);
    Print("\xB3");
    SetColor(kLightBlue);
    // The cursor is past the right border, so going back over it and the cells takes width + 1
    // columns.
    Print("\x1B[" + std::to_string(width + 1) + "D");
  }
}

void StepProgress() {
  ProgressBar& bar = Bar();
  bar.Steps += 1;
  // Halves round up.
  const double v = std::floor(bar.Steps * bar.Scale + 0.5);
  // With total 100 the scale is 0.4: step 1 gives floor(0.9) = 0, step 2 floor(1.3) = 1 and a
  // block.
  if (v > bar.Drawn) {
    bar.Drawn = v;
    Print("\xDB");
  }
}

int32_t ProgressCellsDrawn() { return static_cast<int32_t>(Bar().Drawn); }

}  // namespace owlgate
