/*
 * Draws the parts of a selection screen as colour changes and prints through the shared output
 * routines. Each function leaves its last colour active, so text printed afterwards takes it on.
 */
#include "terminal/selection_screen.h"

#include <string>

#include "terminal/output.h"

namespace owlgate {
namespace {

constexpr char kHorizontal = '\xC4';  // ─
constexpr char kTopRight = '\xBF';    // ┐

}  // namespace

void PrintSelectionHeading(std::string_view title, size_t rule) {
  SetColor(kMagenta);
  Print(std::string(1, kHorizontal));
  SetColor(kWhite);
  Print(title);
  SetColor(kMagenta);
  // With the corner and CR LF, a rule of up to 252 fits PrintLine's 255-character limit.
  PrintLine(std::string(rule, kHorizontal) + kTopRight);
  PrintLine("");
}

void PrintChoice(std::string_view open, std::string_view key, std::string_view close,
                 std::string_view text) {
  SetColor(kGreen);
  Print(open);
  SetColor(kWhite);
  Print(key);
  SetColor(kGreen);
  Print(std::string(close) + " ");
  SetColor(kCyan);
  PrintLine(text);
}

void PrintChoicePrompt() {
  PrintLine("");
  PrintLine("");
  SetColor(kMagenta);
  Print(std::string(1, kHorizontal) + " ");
  SetColor(kLightBlue);
  Print("Your choice: ");
}

}  // namespace owlgate
