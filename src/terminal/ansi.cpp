#include "terminal/ansi.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "common/door_context.h"
#include "common/text.h"

namespace owlgate {
namespace {

constexpr uint8_t kEsc = 0x1B;
// The sequence is abandoned when a further byte would make the buffer hold
// more than this many bytes.
constexpr size_t kMaxSequence = 41;
// Rows and columns the cursor-moving sequences may reach (1-based).
constexpr int kLastMoveRow = 24;
constexpr int kLastColumn = platform::kScreenColumns;

// Foreground bits: 0..2 colour, 3 bright, 4 blink.
constexpr uint8_t kBright = 0x08;
constexpr uint8_t kBlink = 0x10;
constexpr uint8_t kKeepBlinkAndColour = 0x17;
// PC text attribute: bit 7 blink, bits 4..6 background, bits 0..3 foreground.
constexpr uint8_t kAttrBlink = 0x80;

// ANSI colour order (black red green yellow blue magenta cyan white) to PC
// order (black blue green cyan red magenta brown grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A count of zero (or written with a minus sign) moves by one.
int Count(std::string_view params) {
  int n = StrToInt(params);
  return n < 1 ? 1 : n;
}

}  // namespace

void AnsiInterpreter::Put(uint8_t ch) {
  if (!in_escape_) {
    if (ch == kEsc) {
      in_escape_ = true;
      seq_.clear();
    } else {
      screen_.PutChar(ch);
    }
    return;
  }
  if (IsLetter(ch)) {
    Finish(ch);
    seq_.clear();
    in_escape_ = false;
  } else if (ch <= 0x20 || seq_.size() >= kMaxSequence) {
    // Abandoned: its text is shown, the byte that broke it is dropped (so an
    // ESC inside a sequence starts nothing).
    ShowSequenceText();
    seq_.clear();
    in_escape_ = false;
  } else {
    seq_.push_back(static_cast<char>(ch));
  }
}

void AnsiInterpreter::ShowSequenceText() {
  for (char c : seq_) screen_.PutChar(static_cast<uint8_t>(c));
}

void AnsiInterpreter::MoveTo(int row, int col) { screen_.MoveCursor(row - 1, col - 1); }

// The first collected byte is taken to be the "[" and skipped unseen, so a
// letter straight after ESC acts as if the "[" had been there.
void AnsiInterpreter::Finish(uint8_t letter) {
  const std::string params = seq_.size() > 1 ? seq_.substr(1) : std::string();
  const int row = screen_.cursor_row() + 1;
  const int col = screen_.cursor_col() + 1;
  switch (letter) {
    case 'A':
      MoveTo(std::max(1, row - Count(params)), col);
      break;
    case 'B':
      MoveTo(std::min(kLastMoveRow, row + Count(params)), col);
      break;
    case 'C':
      MoveTo(row, std::min(kLastColumn, col + Count(params)));
      break;
    case 'D':
      MoveTo(row, std::max(1, col - Count(params)));
      break;
    case 'H':
    case 'f': {
      int new_row = 0;
      int new_col = 1;
      const size_t semi = params.find(';');
      if (semi == std::string::npos) {
        new_row = StrToInt(params);
      } else {
        new_row = StrToInt(std::string_view(params).substr(0, semi));
        new_col = StrToInt(std::string_view(params).substr(semi + 1));
      }
      MoveTo(std::clamp(new_row, 1, kLastMoveRow), std::clamp(new_col, 1, kLastColumn));
      break;
    }
    case 'J':
      screen_.Clear();
      break;
    case 'K':
      screen_.ClearToEndOfLine();
      break;
    case 's':
      saved_row_ = row;
      saved_col_ = col;
      break;
    case 'u':
      if (saved_row_ != 0) MoveTo(saved_row_, saved_col_);
      break;
    case 'h':
    case 'l':
      break;
    case 'm':
      ApplyAttributes(params);
      break;
    default:
      ShowSequenceText();
      break;
  }
}

// Codes are read left to right, each the run of digits at the front of
// what is left (an empty run is 0), then everything up to and including the
// next ";" is dropped.
void AnsiInterpreter::ApplyAttributes(const std::string& params) {
  std::string_view rest(params);
  while (!rest.empty()) {
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    const int code = StrToInt(rest.substr(0, digits));
    if (code == 0) {
      foreground_ = 7;
      background_ = 0;
    } else if (code == 1) {
      foreground_ |= kBright;
    } else if (code == 2) {
      foreground_ &= kKeepBlinkAndColour;
    } else if (code == 5) {
      foreground_ |= kBlink;
    } else if (code == 7) {
      foreground_ = 0;
      background_ = 7;
    } else if (code == 8) {
      foreground_ = 0;
      background_ = 0;
    } else if (code >= 30 && code <= 37) {
      foreground_ = static_cast<uint8_t>((foreground_ & (kBright | kBlink)) | kAnsiToPc[code - 30]);
    } else if (code >= 40 && code <= 47) {
      background_ = kAnsiToPc[code - 40];
    }
    const size_t semi = rest.find(';');
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
  }
  uint8_t attr = static_cast<uint8_t>((background_ << 4) | (foreground_ & 0x0F));
  if (foreground_ & kBlink) attr |= kAttrBlink;
  screen_.SetAttribute(attr);
}

namespace {
struct LocalAnsiSlot {
  std::unique_ptr<AnsiInterpreter> Instance;
};

std::unique_ptr<AnsiInterpreter>& Instance() {
  std::unique_ptr<AnsiInterpreter>& instance = DoorContext::Current().Get<LocalAnsiSlot>().Instance;
  if (!instance) instance = std::make_unique<AnsiInterpreter>(platform::GetLocalScreen());
  return instance;
}
}  // namespace

void LocalAnsiPut(uint8_t ch) { Instance()->Put(ch); }
void ResetLocalAnsi() {
  Instance() = std::make_unique<AnsiInterpreter>(platform::GetLocalScreen());
}

}  // namespace owlgate
