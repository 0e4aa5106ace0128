/*
 * Checks by the clock and by processor time that WaitForInput sleeps when idle, wakes on input and
 * sends pending output first.
 */
#include "platform/wait.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "platform/line.h"
#include "support/test_util.h"

namespace owlgate::platform {
namespace {

using owlgate::testing::SocketPair;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST(WaitForInputTest, IdleWaitingBurnsNoProcessor) {
  SocketPair sp;
  auto start = Clock::now();
  double cpu0 = CpuSeconds();
  for (int i = 0; i < 8; ++i) WaitForInput(-1, sp.door(), 100);
  double cpu = CpuSeconds() - cpu0;
  auto elapsed = Clock::now() - start;
  // Eight waits of 100 ms make 800 ms; the bound allows 20 ms of slack.
  EXPECT_GE(elapsed, std::chrono::milliseconds(780));
  EXPECT_LT(cpu, 0.05);
}

TEST(WaitForInputTest, WakesAsSoonAsTheCallerTypes) {
  SocketPair sp;
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sp.PeerSend("x");
  });
  auto start = Clock::now();
  // The byte comes after about 100 ms, so returning within 2000 ms shows that input, not the 5000
  // ms limit, ended the wait.
  WaitForInput(-1, sp.door(), 5000);
  auto elapsed = Clock::now() - start;
  typist.join();
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
}

TEST(WaitForInputTest, PendingOutputReachesTheCallerBeforeTheWait) {
  SocketPair sp;
  // WaitForInput receives only descriptors, so the pending text has to be in the shared line.
  CallerLine& line = GetCallerLine();
  line.Adopt(sp.door());
  for (char c : std::string("Command? ")) line.WriteChar(static_cast<uint8_t>(c));
  WaitForInput(-1, line.fd(), 10);
  EXPECT_EQ(sp.PeerReceive(9, 500), "Command? ");
  line.Close();
}

}  // namespace
}  // namespace owlgate::platform
