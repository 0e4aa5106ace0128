// What the system operator and the caller are told when the door cannot
// run as set up: one clear line on standard error, a polite line for the
// caller, and the door's exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e_session/sample_bbs_fixture.h"

namespace owlgate::testing {
namespace {

// A line named in OWLGATE_LINE that cannot be used ends the door at once:
// it never falls back to a local session waiting on the local keyboard.
TEST(BadCallerLine, EndsAtOnceWithoutReadingTheLocalKeyboard) {
  TempDir bbs;
  ASSERT_TRUE(MakeSampleBbs(bbs.path()));
  for (const char* line : {"fd:99", "/nonexistent/ttyS9", "bogus"}) {
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    // The keyboard holds a Q and stays open: a door that ran locally would
    // read it and quit with 0, or wait on it until the time limit.
    ASSERT_EQ(write(keys[1], "Q", 1), 1);
    DoorRunOptions o;
    o.bbs_dir = bbs.path();
    o.keys_fd = keys[0];
    o.env = {std::string("OWLGATE_LINE=") + line};
    o.time_limit_seconds = 10;
    const DoorRunResult r = RunDoor(o);
    EXPECT_FALSE(r.outcome.timed_out) << line;
    EXPECT_TRUE(r.outcome.exited) << line;
    EXPECT_NE(r.exit_code(), 0) << line;
    EXPECT_EQ(r.err().rfind("owlgate: OWLGATE_LINE", 0), 0u) << r.err();
    EXPECT_EQ(r.err().find('\n'), r.err().size() - 1) << "one line: " << r.err();
    EXPECT_EQ(r.out(), "") << line;
    char left = 0;
    ASSERT_EQ(fcntl(keys[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(read(keys[0], &left, 1), 1) << line << ": the local key was read";
    EXPECT_EQ(left, 'Q');
    close(keys[0]);
    close(keys[1]);
  }
  EXPECT_FALSE(PathExists(bbs.File("OWLGATE.USR")));
}

}  // namespace
}  // namespace owlgate::testing
