#include "common/door_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace owlgate {
namespace {

// Records the order slots are torn down in, and reaches an older slot from
// its destructor as a layer's state does (a keyboard removing its exit hook).
std::vector<std::string>* g_torn_down = nullptr;

struct Older {
  int Value = 0;
  ~Older() {
    if (g_torn_down) g_torn_down->push_back("older");
  }
};

struct Newer {
  Newer() { DoorContext::Current().Get<Older>().Value = 7; }
  ~Newer() {
    if (!g_torn_down) return;
    g_torn_down->push_back("newer saw " +
                           std::to_string(DoorContext::Current().Get<Older>().Value));
  }
};

struct Early {
  ~Early() {
    if (!g_torn_down) return;
    g_torn_down->push_back("early saw " +
                           std::to_string(DoorContext::Current().Get<Older>().Value));
  }
};

TEST(DoorContextTest, ScopeGivesFreshStateAndBringsThePreviousBack) {
  DoorContext::Current().Get<Older>().Value = 1;
  {
    ScopedDoorContext scope;
    EXPECT_EQ(&DoorContext::Current(), &scope.context());
    EXPECT_EQ(DoorContext::Current().Get<Older>().Value, 0);
    DoorContext::Current().Get<Older>().Value = 2;
    {
      ScopedDoorContext inner;
      EXPECT_EQ(DoorContext::Current().Get<Older>().Value, 0);
    }
    EXPECT_EQ(DoorContext::Current().Get<Older>().Value, 2);
  }
  EXPECT_EQ(DoorContext::Current().Get<Older>().Value, 1);
}

TEST(DoorContextTest, TeardownIsNewestFirstAndDestructorsStillReachOlderSlots) {
  std::vector<std::string> torn;
  g_torn_down = &torn;
  {
    ScopedDoorContext scope;
    (void)DoorContext::Current().Get<Newer>();  // makes Older first, from its constructor
  }
  // Newer was made after Older (inside its constructor) and goes first.
  EXPECT_EQ(torn, (std::vector<std::string>{"newer saw 7", "older"}));

  // Reset is the same teardown in place; the next use starts from scratch.
  torn.clear();
  DoorContext& here = DoorContext::Current();
  here.Get<Older>().Value = 5;
  here.Reset();
  EXPECT_EQ(torn, std::vector<std::string>{"older"});
  EXPECT_EQ(here.Get<Older>().Value, 0);
  g_torn_down = nullptr;

  // A destructor that reaches a slot already torn down (one made after
  // its own) gets a new one, torn down in turn.
  torn.clear();
  g_torn_down = &torn;
  {
    ScopedDoorContext scope;
    (void)DoorContext::Current().Get<Early>();
    DoorContext::Current().Get<Older>().Value = 3;
  }
  EXPECT_EQ(torn, (std::vector<std::string>{"older", "early saw 0", "older"}));
  g_torn_down = nullptr;
}

}  // namespace
}  // namespace owlgate
