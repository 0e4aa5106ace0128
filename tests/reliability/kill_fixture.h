// A real multinode sample BBS (made by owlgate-bbs init) opened in the test
// process the way the door opens it, with what the crash and fault tests
// need around it: a ledger of the messages that must survive, snapshots
// that tell which records an operation wrote, and the real owlgate-bbs
// check and check --repair.
#ifndef OWLGATE_TESTS_RELIABILITY_KILL_FIXTURE_H_
#define OWLGATE_TESTS_RELIABILITY_KILL_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/message_header.h"
#include "support/test_util.h"

namespace owlgate::testing {

inline constexpr const char* kBoard = "GENERAL";

// One message as it was given to SaveMessage.
struct LedgerEntry {
  std::string From, To, Subject;
  std::vector<std::string> Lines;
};
using Ledger = std::map<int32_t, LedgerEntry>;  // message number -> message

// The bytes of the base's three files at one moment.
struct BaseSnapshot {
  std::string Hdr, Msg, Mbr;
};

// What `check` printed, split: the findings before any repair, the repairs
// made, the findings that remain and the verdict (the last line).
struct CheckRun {
  ChildOutcome Outcome;
  std::vector<std::string> Findings, Repaired, Unrepaired;
  std::string Verdict;
};

class KillFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The base's files, as host paths.
  std::string HdrPath() const;
  std::string MsgPath() const;
  std::string MbrPath() const;

  // Opens the base (all three parts); fails the test when it cannot.
  void OpenBoard();
  // The base's highest message number (opens and closes the base).
  int32_t Highest();
  // Every message now in the base, read back through the door's reader.
  Ledger ReadAll();
  // "" when every message of `ledger` is found by number and reads back
  // with the same sender, recipient, subject and text, and the base counts
  // exactly them; else what differs. Opens and closes the base.
  std::string VerifyLedger(const Ledger& ledger);
  // A message made from `seed`: 1 to 12 lines of varying length (some over
  // a block), addressed to a member now and then.
  static LedgerEntry MakeMessage(uint32_t seed);
  // Saves `m` into the open base, as a reply to message `reply_to` when
  // that is not 0; its number (0 when nothing was saved).
  int32_t Save(const LedgerEntry& m, int32_t reply_to = 0);
  // Saves in-process (base opened and closed here), timing it: the lock
  // must be granted at once. Adds the message to `ledger`.
  void SaveNext(Ledger& ledger, uint32_t seed);

  BaseSnapshot Snapshot() const;
  // Finding lines about something the operation between `before` and
  // `after` did not touch: lines that name no record it wrote and no
  // message it wrote or added (so damage beyond that operation).
  static std::vector<std::string> ForeignFindings(const std::vector<std::string>& findings,
                                                  const BaseSnapshot& before,
                                                  const BaseSnapshot& after,
                                                  int32_t highest_before);
  // True when a fresh handle on each of the three files gets the header
  // lock at once (no dead process left it held).
  bool LocksFree(std::string& held) const;

  // owlgate-bbs check DIR GENERAL [--repair], split into its parts.
  CheckRun Check(bool repair) const;

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cwd_;
  std::string board_dir_;  // host directory of the base's files
  MessageBase base_;       // the board, while a test has it open
};

// owlgate-bbs with `args`.
ChildOutcome BbsTool(const std::vector<std::string>& args);

}  // namespace owlgate::testing

#endif  // OWLGATE_TESTS_RELIABILITY_KILL_FIXTURE_H_
