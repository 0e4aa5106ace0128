/*
 * Draws a text progress bar whose steps, drawn cells and scale sit in one static object, so one
 * bar can run at a time. A start call resets them and sets the scale; each StepProgress then adds
 * a step and prints a block when the rounded position moves on.
 */
#include "download/progress.h"

#include <cmath>

#include "common/door_flags.h"
#include "download/packet_state.h"
#include "session/state/subboard_table.h"
#include "session/state/user_settings.h"
#include "terminal/output.h"

namespace owlgate {
namespace {

constexpr int32_t kMaxBarWidth = 40;

struct ProgressBar {
  double steps = 0;
  double drawn = 0;
  double scale = 0;
};

ProgressBar& Bar() {
  static ProgressBar bar;
  return bar;
}

}  // namespace

PacketState& Packet() {
  static PacketState state;
  return state;
}

void StartProgress() {
  const SubboardTable& table = Table();
  int32_t total = table.Count();
  for (int k = 1; k <= table.Count(); ++k)
    if (table.OfferedForPacking(k)) total += table.Entry(k).NewCount;
  StartProgressFor(total);
}

void StartProgressFor(int32_t total) {
  ProgressBar& bar = Bar();
  bar.steps = 0;
  bar.drawn = 0;
  const int32_t width = total > kMaxBarWidth ? kMaxBarWidth : (total > 0 ? total : 0);
  // A total of 80 gives width 40 and scale 0.5; a total of 0 must not reach the division.
  bar.scale = total > 0 ? static_cast<double>(width) / total : 0.0;
  if (Flags().AnsiEnabled) {
    SetColor(2);
    Print("\xB3");
    SetColor(11);
    Print(std::string(static_cast<size_t>(width), '\xFE'));
    SetColor(2);
    Print("\xB3");
    SetColor(9);
    // The cursor stands just past the right border, so width + 1 columns back is the first cell.
    Print("\x1B[" + std::to_string(width + 1) + "D");
  }
}

void StepProgress() {
  ProgressBar& bar = Bar();
  bar.steps += 1;
  // Halves round up.
  const double v = std::floor(bar.steps * bar.scale + 0.5);
  // At scale 0.5, step 1 rounds to 1 and prints; step 2 also gives 1 and prints nothing.
  if (v > bar.drawn) {
    bar.drawn = v;
    Print("\xDB");
  }
}

int32_t ProgressCellsDrawn() { return static_cast<int32_t>(Bar().drawn); }

void ShowPacketFull() {
  PrintLine(" ");
  PrintLine(" ");
  SetColor(12);
  PrintLine(std::string(12, '\xC4'));
  SetColor(15);
  Print("Maximum Packet size reached! ");
  SetColor(3);
  PrintLine("[" + std::to_string(Settings().MaxPacketSizeK) + "k]");
  SetColor(12);
  PrintLine(std::string(12, '\xC4'));
  PrintLine(" ");
}

std::string ThreeDigits(uint8_t v) {
  std::string s = std::to_string(v);
  return std::string(3 - s.size(), '0') + s;
}

}  // namespace owlgate
