// A message base in a temporary directory, held open by the fixture,
// with its files readable record by record for the tests' own checks.
#ifndef OWLGATE_TESTS_BBSDATA_MESSAGE_BASE_FIXTURE_H_
#define OWLGATE_TESTS_BBSDATA_MESSAGE_BASE_FIXTURE_H_

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "bbsdata/members.h"
#include "bbsdata/user_file.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "sharedfile/shared_file_lock.h"
#include "support/test_util.h"

namespace owlgate::testing {

class MessageBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<ScopedChdir>(dir_->path());
    InitSharedFileLayer();
    InitMessageBaseLayer();
  }
  void TearDown() override {
    CloseMessageBase(base_);
    SetMultinode(false);
    cwd_.reset();
    dir_.reset();
  }

  // Creates TEST.HDR/.MSG/.MBR with `header` and opens all three.
  void MakeBase(const BaseHeader& header = BaseHeader{}) {
    ASSERT_EQ(CreateMessageBase("", "TEST", header), 0);
    ASSERT_TRUE(OpenMessageBaseAt(base_, "", "TEST", kBasePartAll));
  }

  TextBlock Block(int32_t n) {
    std::array<uint8_t, kTextBlockSize> buf{};
    ReadRecord(base_.Msg, n, buf);
    return DecodeTextBlock(buf);
  }

  int32_t Join(const std::string& name) {
    UserRecord u;
    u.Name = name;
    MemberRecord m;
    return JoinSubboard(base_.Mbr, u, m);
  }

  std::string File(const std::string& name) { return ReadFileBytes(dir_->File(name)); }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedChdir> cwd_;
  MessageBase base_;  // TEST, once MakeBase opened it
};

inline LineList Lines(std::initializer_list<std::string> lines) {
  LineList l;
  for (const std::string& s : lines) l.Append(s);
  return l;
}

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_BBSDATA_MESSAGE_BASE_FIXTURE_H_
