// An in-memory BBS for the download tests: subboards with message bases,
// the caller's member records and rights, as the MailStore of the download
// the test drives. The table, configuration and settings are the door
// context's, fresh for every test.
#ifndef OWLGATE_TESTS_DOWNLOAD_MAIL_FIXTURE_H_
#define OWLGATE_TESTS_DOWNLOAD_MAIL_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "door/user_settings.h"
#include "download/download_cycle.h"
#include "download/mail_store.h"
#include "support/test_util.h"

namespace owlgate::testing {

struct FakeMessage {
  MailHeader Header;
  std::vector<std::string> Lines;
};

struct FakeBase {
  bool Openable = true;
  bool InDirectory = true;
  std::string Description = "A subboard";
  bool CanRead = true;
  bool CanPost = true;
  bool Member = true;
  int32_t Lastread = 0;
  int32_t LastNumber = 0;  // 0: the highest message number
  uint16_t Zone = 0, Net = 0, Node = 0;
  std::map<int32_t, FakeMessage> Messages;
  int Opens = 0;  // how often the base was opened
  int LastreadWrites = 0;

  int32_t Last() const {
    if (LastNumber != 0) return LastNumber;
    return Messages.empty() ? 0 : Messages.rbegin()->first;
  }
  // Adds message n from `from` to `to` with the given lines.
  FakeMessage& Add(int32_t n, const std::string& from, const std::string& to,
                   std::vector<std::string> lines = {"Hello."});
};

struct FakeBbs {
  std::string Caller = "Ann Reader";
  std::map<std::string, FakeBase> Bases;
  int DirectoryLoads = 0;
};

class MailFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds a table entry (and, unless `with_base` is false, its base).
  FakeBase& AddSubboard(const std::string& name, bool with_base = true);
  // The scan's per-entry results without printing: what ScanNewMail stores.
  void Scan();
  // The download the test drives: the door context's settings and table,
  // the in-memory BBS, the test's work directory. NewCycle starts another,
  // as a second D does.
  DownloadCycle& cycle() { return *cycle_; }
  void NewCycle(PacketType type);
  std::string WorkFile(const std::string& name) const { return work_.File(name); }
  std::string ReadWork(const std::string& name) const { return ReadFileBytes(WorkFile(name)); }
  // Row r (0-based) of the local screen, trailing blanks removed.
  static std::string ScreenRow(int r);
  // All screen rows joined with "\n".
  static std::string ScreenText();

  FakeBbs bbs_;
  TempDir work_;
  std::unique_ptr<MailStore> store_;
  std::unique_ptr<DownloadCycle> cycle_;
};

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_DOWNLOAD_MAIL_FIXTURE_H_
