// A remote caller cannot hold the node: an idle caller is warned and then
// logged off, a caller whose minutes left run out is logged off, both the
// way the door ends on a lost carrier.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e_session/sample_bbs_fixture.h"

namespace owlgate::testing {
namespace {

using SessionLimits = SampleBbsTest;
using SteadyClock = std::chrono::steady_clock;

TEST_F(SessionLimits, AnIdleCallerIsWarnedThenLoggedOffLikeALostCarrier) {
  UsePlainCaller();
  UseRemoteCaller();
  DoorRunOptions o;
  o.BbsDir = dir_.path();
  o.Remote = true;
  o.Env = {kNow, "OWLGATE_IDLE_SECONDS=2"};
  o.TimeLimitSeconds = 20;
  std::string first;
  double after_key = 0;
  o.Caller = [&](int peer) {
    first = ReadUntil(peer, ", or you will be logged off.\r\n", 8000);
    // A key, even one the menu ignores, starts the wait again.
    SendAll(peer, "x");
    const SteadyClock::time_point sent = SteadyClock::now();
    ReadUntil(peer, "Goodbye!\r\n", 8000);
    after_key = std::chrono::duration<double>(SteadyClock::now() - sent).count();
  };
  const DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(r.err(), "Carrier Lost!\n");
  EXPECT_NE(first.find("---- Command:\r\nAre you still there? Press a key within 1 "
                       "second, or you will be logged off.\r\n"),
            std::string::npos)
      << first;
  EXPECT_GE(after_key, 1.9) << "the key restarted the idle bound";
  EXPECT_NE(r.out().find("\r\nNo key for 2 seconds. Goodbye!\r\n"), std::string::npos) << r.out();
  EXPECT_NE(
      File("OWLGATE.LOG").find("Node 1: No key for 2 seconds: the caller was logged off.\r\n"),
      std::string::npos)
      << File("OWLGATE.LOG");
}

TEST_F(SessionLimits, ACallerWithNoMinutesLeftIsLoggedOffAtTheFirstPrompt) {
  UsePlainCaller();
  UseRemoteCaller();
  PatchSystemConfig([](SystemConfig& c) { c.MinutesLeft = 0; });
  DoorRunOptions o;
  o.BbsDir = dir_.path();
  o.Remote = true;
  o.Env = {kNow};
  o.TimeLimitSeconds = 10;
  const SteadyClock::time_point start = SteadyClock::now();
  const DoorRunResult r = RunDoor(o);
  EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - start).count(), 5);
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_EQ(r.err(), "Carrier Lost!\n");
  EXPECT_NE(r.Received.find("---- Command:\r\nYour time is up. Goodbye!\r\n"), std::string::npos)
      << r.Received;
  EXPECT_NE(
      File("OWLGATE.LOG").find("Node 1: The caller's time ran out: the caller was logged off."),
      std::string::npos);
}

}  // namespace
}  // namespace owlgate::testing
