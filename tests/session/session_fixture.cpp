/*
 * Puts the process-wide clock, keyboard, console mode and local screen into a known state before a
 * session test, then reads results back from the screen or from the user file's raw bytes. SetUp
 * keeps the clock it replaces and TearDown hands it back; SetNow swaps the clock in between
 * without touching the saved one.
 */
#include "session/session_fixture.h"

#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "terminal/ansi.h"

namespace owlgate::testing {

platform::DosDateTime Tuesday() { return DosTime(2026, 12, 22, 9, 5, 7); }

// Every test starts in a fresh door context (tests/support/test_main.cpp).
void SessionTest::SetUp() {
  cwd_ = std::make_unique<ScopedChdir>(dir_.path());
  saved_clock_ = platform::SetClock(std::make_unique<platform::FakeClock>(Tuesday()));
  keyboard_.SetEnded(true);
  platform::SetConsoleMode(platform::ConsoleMode::kNone);
  platform::SetKeyboard(&keyboard_);
  platform::GetLocalScreen().SetAttribute(0x07);
  platform::GetLocalScreen().Clear();
}

void SessionTest::TearDown() { platform::SetClock(std::move(saved_clock_)); }

void SessionTest::SetNow(const platform::DosDateTime& now) {
  platform::SetClock(std::make_unique<platform::FakeClock>(now));
}

std::string SessionTest::ScreenRow(int row) {
  std::string text = platform::GetLocalScreen().RowText(row);
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string SessionTest::UserFileRecord(int n) const {
  const std::string all = ReadFileBytes(dir_.File("OWLGATE.USR"));
  // Record n counts from 0, so n = 1 needs two whole records in the file; a shorter file gives an
  // empty string.
  if (all.size() < static_cast<size_t>(n + 1) * kUserSettingsSize) return "";
  return all.substr(static_cast<size_t>(n) * kUserSettingsSize, kUserSettingsSize);
}

}  // namespace owlgate::testing
