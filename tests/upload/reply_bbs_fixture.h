// A small real BBS in a temporary directory for the reply import tests:
// CONFIG.SL2, SUBBOARD.SL2 and one message base per subboard under MSGS/,
// the caller's user record and rights, the door's SubboardTable, a work
// directory WORK/ and PacketId MYBBS. The test runs inside the directory.
#ifndef OWLGATE_TESTS_UPLOAD_REPLY_BBS_FIXTURE_H_
#define OWLGATE_TESTS_UPLOAD_REPLY_BBS_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/message_header.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "support/test_util.h"
#include "upload/reply_transfer.h"

namespace owlgate::testing {

struct StoredMessage {
  MessageHeader Header;
  std::vector<std::string> Lines;
};

struct SubboardSetup {
  std::string Name;
  uint16_t AccessLevel = 0;
  uint32_t PostFlags = 0;  // flags needed to post
  bool InTable = true;
};

class ReplyBbsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void AddSubboard(const SubboardSetup& setup);
  void AddSubboard(const std::string& name) { AddSubboard(SubboardSetup{name}); }
  // Every message of the subboard, in number order.
  std::vector<StoredMessage> Messages(const std::string& subboard);
  bool IsMember(const std::string& subboard, const std::string& name);
  void Join(const std::string& subboard, const std::string& name);
  // A file of the work directory.
  void WriteWork(const std::string& name, const std::string& bytes);
  std::string WorkPath(const std::string& name) const { return dir_.path() + "/WORK/" + name; }
  // Opens the work file `name` as the reply index (index_) of `kind`, its
  // size taken and its position at `records_at`, as the unpack step leaves
  // it for an import.
  void OpenReplyIndex(const std::string& name, ReplyIndexKind kind, int64_t records_at);
  // The local screen's rows, trailing blanks removed, joined with "\n"
  // (rows after the last non-empty one left out).
  static std::string ScreenText();

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cwd_;
  ReplyIndexFile index_;  // what an unpack step opened, for the import
  platform::ScriptedKeyboard keyboard_;
  std::unique_ptr<platform::Clock> saved_clock_;
};

// Text of `s` padded with blanks (or cut) to `size` bytes.
std::string Padded(const std::string& s, size_t size, char fill = ' ');

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_UPLOAD_REPLY_BBS_FIXTURE_H_
