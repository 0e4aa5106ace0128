#include "terminal/output.h"

#include "common/door_context.h"
#include "common/door_flags.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/wait.h"
#include "terminal/ansi.h"
#include "terminal/cp437_utf8.h"
#include "terminal/line_charset.h"
#include "terminal/remote_link.h"
#include "terminal/session_limits.h"

namespace owlgate {
namespace {

constexpr size_t kShortStringMax = 255;
// GetKey wakes at least this often (ms) to look at the carrier.
constexpr int kKeyWaitMs = 100;
constexpr uint8_t kBackspace = 0x08;
// What a terminal's Backspace key sends; erases like Ctrl-H.
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEscape = 0x1B;

struct CarrierState {
  std::function<void()> Handler;
  // Set once the carrier-lost stop has begun: output made while it runs (by
  // the handler or an exit hook) must not start it a second time.
  bool Stopping = false;
};

CarrierState& Carrier() { return DoorContext::Current().Get<CarrierState>(); }

std::function<void()>& CarrierLostHandler() { return Carrier().Handler; }

// The stop for a caller who is gone (or a hang-up signal, or the end of a
// local session's keyboard).
[[noreturn]] void CarrierLostStop() {
  Carrier().Stopping = true;
  if (CarrierLostHandler()) CarrierLostHandler()();
  platform::OperatorMessage("Carrier Lost!");
  platform::Terminate(0);
}

void PutByte(uint8_t ch) {
  LocalAnsiPut(ch);
  if (ch >= 0x80 && GetLineCharset() == LineCharset::kUtf8) {
    for (char b : Cp437ByteToUtf8(ch)) {
      platform::ConsoleStreamByte(static_cast<uint8_t>(b));
      if (Flags().RemoteActive) WriteChar(static_cast<uint8_t>(b));
    }
    return;
  }
  platform::ConsoleStreamByte(ch);
  if (Flags().RemoteActive) WriteChar(ch);
}

// How long the rest of a caller's UTF-8 character may take to arrive after
// its first byte (ms).
constexpr int kUtf8RestWaitMs = 200;

// A caller's UTF-8 character whose first byte `lead` was read: the CP437
// byte for it, or false (the key is dropped) for a malformed sequence (with
// the byte that broke it: the line cannot take a byte back) or a
// character CP437 lacks.
bool ReadUtf8Key(uint8_t lead, uint8_t& key) {
  const size_t length = Utf8SequenceLength(lead);
  if (length == 0) return false;
  std::string seq(1, static_cast<char>(lead));
  while (seq.size() < length) {
    int waited = 0;
    while (!CharReady()) {
      if (waited >= kUtf8RestWaitMs || !CarrierPresent()) return false;
      platform::WaitForInput(-1, LinkFd(), 20);
      waited += 20;
    }
    seq.push_back(static_cast<char>(ReadChar()));
  }
  char32_t cp = 0;
  if (!DecodeUtf8(seq, cp)) return false;
  const int b = UnicodeToCp437(cp);
  if (b < 0) return false;
  key = static_cast<uint8_t>(b);
  return true;
}

}  // namespace

void SetCarrierLostHandler(std::function<void()> handler) {
  CarrierLostHandler() = std::move(handler);
}

void CarrierCheck() {
  if (Carrier().Stopping) return;
  if (platform::HangupSignalled()) CarrierLostStop();
  if (Flags().RemoteActive && !CarrierPresent()) CarrierLostStop();
}

void Print(std::string_view text) {
  CarrierCheck();
  for (char c : text) PutByte(static_cast<uint8_t>(c));
}

// A text of 254 characters keeps only the CR of its line end, one of 255
// keeps neither: the line is one ShortString.
void PrintLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  if (line.size() > kShortStringMax) line.resize(kShortStringMax);
  Print(line);
}

void SetColor(uint8_t color) {
  if (!Flags().AnsiEnabled || color > 15) return;
  // PC colour order to the ANSI colour digit (PC 1 blue is ANSI 4).
  static constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string seq = "\x1B[3";
  seq += kAnsiDigit[color & 7];
  seq += color >= 8 ? ";1m" : ";2m";
  Print(seq);
}

void ClearScreen() {
  if (Flags().AnsiEnabled) {
    Print("\x1B[2J");
  } else {
    Print("\x1B[2J\x0C");
  }
}

// Blocks in poll on the keyboard and the caller's line instead of spinning;
// a caller's key found in the same pass as a local one wins, and the local
// key is dropped.
uint8_t GetKey() {
  platform::LocalKeyboard& keyboard = platform::GetKeyboard();
  const uint32_t wait_start = platform::GetClock().Ticks();
  bool idle_warned = false;
  for (;;) {
    // A caller whose time is up, or who let the idle bound pass, ends like
    // a lost carrier; checked before a key is taken, so typing does not
    // stretch the caller's time.
    if (const SessionEnd end = internal::CheckSessionLimits(wait_start, idle_warned);
        end != SessionEnd::kCarrierLost) {
      internal::SetSessionEndReason(end);
      CarrierLostStop();
    }
    bool have_key = false;
    uint8_t key = 0;
    if (keyboard.KeyReady()) {
      key = keyboard.ReadKey();
      have_key = true;
    }
    const bool remote = Flags().RemoteActive;
    CarrierCheck();
    if (remote && CharReady()) {
      key = ReadChar();
      have_key = true;
      if (key >= 0x80 && GetLineCharset() == LineCharset::kUtf8) have_key = ReadUtf8Key(key, key);
    }
    if (have_key) return key;

    const bool keyboard_ended = keyboard.AtEnd();
    // A local session whose keyboard has ended can never get a key.
    if (!remote && keyboard_ended) CarrierLostStop();

    platform::ConsoleRefresh();
    platform::WaitForInput(keyboard_ended ? -1 : keyboard.PollFd(), remote ? LinkFd() : -1,
                           kKeyWaitMs);
  }
}

uint8_t GetCommandKey() {
  const uint8_t key = GetKey();
  if (key == 0) {
    GetKey();  // the scan code
    return 0;
  }
  return static_cast<uint8_t>(UpperChar(static_cast<char>(key)));
}

void WaitForAnyKey() { GetCommandKey(); }

std::string ReadDigits(uint8_t max_length) {
  std::string digits;
  for (;;) {
    const uint8_t key = GetCommandKey();
    if (key == kEnter || key == kEscape) return digits;
    if (key == kBackspace || key == kDelete) {
      if (!digits.empty()) {
        digits.pop_back();
        Print("\b \b");
      }
    } else if (key >= '0' && key <= '9' && digits.size() < max_length) {
      digits.push_back(static_cast<char>(key));
      Print(std::string(1, static_cast<char>(key)));
    }
  }
}

}  // namespace owlgate
