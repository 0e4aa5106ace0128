// The test programs' main: every test runs in a door context of its own,
// made before its fixture and torn down after it, so no test sees state an
// earlier test in the same process left (a whole binary runs as one process
// as well as one test at a time under ctest).
#include <gtest/gtest.h>

#include <memory>

#include "common/door_context.h"

namespace {

class FreshDoorContextPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    scope_ = std::make_unique<owlgate::ScopedDoorContext>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { scope_.reset(); }

 private:
  std::unique_ptr<owlgate::ScopedDoorContext> scope_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDoorContextPerTest);
  return RUN_ALL_TESTS();
}
