// In-process session tests: a temporary current directory, a FakeClock,
// a scripted local keyboard (its end stops a wait nobody scripted), the
// console off, and the door's state reset.
#ifndef OWLGATE_TESTS_SESSION_SESSION_FIXTURE_H_
#define OWLGATE_TESTS_SESSION_SESSION_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "support/test_clocks.h"
#include "support/test_util.h"

namespace owlgate::testing {

// 2026-12-22 (a Tuesday) 09:05:07, the sessions' clock unless told otherwise.
platform::DosDateTime Tuesday();

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void SetNow(const platform::DosDateTime& now);

  // Row `row` (0-based) of the local screen with trailing blanks removed.
  static std::string ScreenRow(int row);
  // The 38-byte record n of OWLGATE.USR in the test directory.
  std::string UserFileRecord(int n) const;

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cwd_;
  platform::ScriptedKeyboard keyboard_;
  std::unique_ptr<platform::Clock> saved_clock_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_SESSION_SESSION_FIXTURE_H_
