// A reply import that meets a file error while it saves: a full disk
// (ENOSPC at each write of a 20-reply import in turn), EIO, EDQUOT, EFBIG, a
// short write, a read error. The import stops at the failing reply and
// counts it as not saved; every reply before it is posted whole and nothing
// of the failed one is visible; what is left is what a crash at that write
// leaves, so the base is clean or made clean by the repair; and the same
// packet uploaded again afterwards posts exactly the replies that were
// missing.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/system_config.h"
#include "msgbase/base_repair.h"
#include "platform/fault_injection.h"
#include "upload/bluewave_import.h"
#include "upload/import_summary.h"
#include "upload/qwk_import.h"
#include "upload/reply_bbs_fixture.h"
#include "upload/reply_import.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

using ::owlgate::testing::Padded;
using ::owlgate::testing::ReadFileBytes;
using ::owlgate::testing::ReplyBbsTest;
using ::owlgate::testing::WriteFileBytes;
using platform::Fault;
using platform::FileOp;

constexpr int kReplies = 20;
const char* const kBoards[] = {"GENERAL", "TECH"};

// Reply i (1-based): its subboard, subject and text lines, some longer
// than a text block, some to a member (the recipient chain is written too).
struct Reply {
  std::string Board, To, Subject;
  std::vector<std::string> Lines;
};

Reply MakeReply(int i) {
  Reply r;
  r.Board = kBoards[i % 2];
  r.To = i % 3 == 0 ? "SAM ITO" : "ALL";
  r.Subject = "Reply " + std::to_string(i);
  for (int l = 0; l < 1 + i % 7; ++l)
    r.Lines.push_back("line " + std::to_string(l) + " of reply " + std::to_string(i) + " " +
                      std::string(static_cast<size_t>((i * 13 + l * 7) % 45), 'x'));
  return r;
}

// One QWK reply: the 128-byte header and its text padded to whole blocks.
std::string QwkBlocks(const Reply& r) {
  std::string text;
  for (const std::string& line : r.Lines) text += line + "\xE3";
  text.resize((text.size() + 127) / 128 * 128, ' ');
  std::string h(128, ' ');
  h.replace(21, 25, Padded(r.To, 25));
  h.replace(46, 25, Padded("ANN READER", 25));
  h.replace(71, 25, Padded(r.Subject, 25));
  h.replace(116, 6, Padded(std::to_string(1 + text.size() / 128), 6));
  h[122] = '\xE1';
  h[123] = static_cast<char>(r.Board == "GENERAL" ? 1 : 2);
  h[124] = 0;
  return h + text;
}

class ImportFaultTest : public ReplyBbsTest {
 protected:
  void SetUp() override {
    ReplyBbsTest::SetUp();
    for (const char* b : kBoards) AddSubboard(b);
    for (const char* b : kBoards) Join(b, "Sam Ito");
    std::string packet = Padded("MYBBS", 128);
    for (int i = 1; i <= kReplies; ++i) packet += QwkBlocks(MakeReply(i));
    WriteWork("MYBBS.MSG", packet);
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "/MSGS"))
      pristine_[e.path().string()] = ReadFileBytes(e.path().string());
  }

  // The bases as they were before any import.
  void Restore() {
    for (const auto& [path, bytes] : pristine_) ASSERT_TRUE(WriteFileBytes(path, bytes));
  }

  // Imports the 20-reply packet; the operator's lines in `operator_lines`.
  ImportSummary Import(std::string* operator_lines = nullptr) {
    ImportSummary summary;
    ::testing::internal::CaptureStderr();
    OpenReplyIndex("MYBBS.MSG", ReplyIndexKind::kQwkMessages, 128);
    ReplyImport import(kPacketQwk, index_, CallerTable(), CallerUser(), summary);
    ImportQwkReplies(import);
    CloseQwkReply(index_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (operator_lines != nullptr) *operator_lines = err;
    return summary;
  }

  // The subjects visible in both bases, each with how often it is there;
  // every message is checked to be a whole reply in its own subboard.
  std::map<std::string, int> Visible() {
    std::map<std::string, int> seen;
    for (const char* b : kBoards) {
      for (const testing::StoredMessage& m : Messages(b)) {
        ++seen[m.Header.Subject];
        const int i = std::stoi(m.Header.Subject.substr(6));
        const Reply r = MakeReply(i);
        EXPECT_EQ(r.Board, b) << m.Header.Subject;
        std::vector<std::string> lines = m.Lines;
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) lines.pop_back();  // the tagline
        EXPECT_EQ(lines, r.Lines) << m.Header.Subject << " is not whole";
      }
    }
    return seen;
  }

  // Replies 1..n, each once.
  static std::map<std::string, int> FirstReplies(int n) {
    std::map<std::string, int> m;
    for (int i = 1; i <= n; ++i) m["Reply " + std::to_string(i)] = 1;
    return m;
  }

  // Repairs both bases; true when anything had to be mended.
  bool Repair() {
    bool mended = false;
    for (const char* b : kBoards) {
      const RepairResult r = RepairMessageBaseAt("MSGS/", b);
      EXPECT_TRUE(r.Done) << b;
      mended = mended || !r.Actions.empty();
    }
    return mended;
  }

  // After a failed import that posted `posted`: the repair leaves the same
  // replies, or also the cut-off one when every step of its save but the
  // count was done (the repair then completes it); a second repair finds
  // nothing. Returns how many replies are visible afterwards.
  int ExpectRepairedToAPrefix(int posted, bool& mended, bool& completed) {
    mended = Repair();
    const std::map<std::string, int> after = Visible();
    completed = after == FirstReplies(posted + 1);
    EXPECT_TRUE(after == FirstReplies(posted) || completed) << after.size();
    EXPECT_FALSE(Repair()) << "a second repair still found something";
    return completed ? posted + 1 : posted;
  }

  // The same packet again, without a fault: exactly the missing replies are
  // posted, the others are known duplicates, and every reply is there once.
  void ExpectReuploadCompletes(int visible) {
    const ImportSummary again = Import();
    EXPECT_EQ(again.posted_total(), kReplies - visible);
    EXPECT_EQ(again.skipped(SkipReason::kDuplicate), visible);
    EXPECT_FALSE(again.stopped_at_failure());
    EXPECT_EQ(Visible(), FirstReplies(kReplies));
  }

  std::map<std::string, std::string> pristine_;
};

TEST_F(ImportFaultTest, FullDiskAtEachWriteOfATwentyReplyImport) {
  platform::StartCountingFileOps();
  ImportSummary whole = Import();
  const uint64_t writes = platform::FileOpCalls(FileOp::kWrite);
  platform::ClearFaults();
  ASSERT_EQ(whole.posted_total(), kReplies);
  ASSERT_GT(writes, static_cast<uint64_t>(kReplies) * 5);

  int completed = 0;
  for (uint64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("ENOSPC at write " + std::to_string(k) + " of " + std::to_string(writes));
    Restore();
    platform::InjectFault(Fault{FileOp::kWrite, k, ENOSPC});
    std::string operator_lines;
    const ImportSummary s = Import(&operator_lines);
    platform::ClearFaults();

    // Stopped at the failing reply; none after it was read.
    ASSERT_TRUE(s.stopped_at_failure());
    EXPECT_EQ(s.failure(), "disk full");
    EXPECT_NE(s.SkippedText().find("stopped at a reply that could not be saved (disk full)"),
              std::string::npos);
    const int posted = s.posted_total();
    // The failing reply is not saved, or, when only the count was left to
    // write, the door's mending completed it and it counts as posted.
    const bool counted = s.skipped(SkipReason::kNotSaved) == 0;
    EXPECT_EQ(s.skipped_total(), counted ? 0 : 1);
    completed += counted ? 1 : 0;
    // The operator's one line names the reply's subboard, the file and its
    // host path.
    const std::string board = kBoards[(counted ? posted : posted + 1) % 2];
    const std::string head = "owlgate: Reply to " + board +
                             (counted ? " saved, though its save met disk full writing MSGS/"
                                      : " not saved: disk full writing MSGS/") +
                             board + ".";
    EXPECT_EQ(operator_lines.find(head), 0u) << operator_lines;
    EXPECT_NE(operator_lines.find(" (" + dir_.path() + "/MSGS/" + board + "."), std::string::npos)
        << operator_lines;
    EXPECT_EQ(operator_lines.find('\n'), operator_lines.size() - 1) << operator_lines;
    // Every reply posted is whole, nothing of the failed one is visible, and
    // the door mended what the cut-off save left: the bases check clean.
    EXPECT_EQ(Visible(), FirstReplies(posted));
    EXPECT_FALSE(Repair()) << "left for the repair";
    // Uploaded again: exactly the missing replies are posted.
    ExpectReuploadCompletes(posted);
    EXPECT_FALSE(Repair());
  }
  std::cout << "[ figures  ] " << writes << " writes, each failed in turn: the bases checked "
            << "clean after every run; " << completed
            << " cut off only the count, completed by the door's mending\n";
}

struct ErrorCase {
  const char* Name;
  Fault Injected;  // Nth counts from the start of the import
  const char* Why;
};

TEST_F(ImportFaultTest, OtherWriteAndReadErrorsStopTheImportTheSameWay) {
  // Write 40 and read 60 fall in the middle of the import.
  const std::vector<ErrorCase> cases = {
      {"disk full for good", {FileOp::kWrite, 40, ENOSPC, false, true}, "disk full"},
      {"quota", {FileOp::kWrite, 40, EDQUOT}, "disk full"},
      {"file too large", {FileOp::kWrite, 40, EFBIG}, "disk full"},
      {"short write", {FileOp::kWrite, 40, 0, true}, "disk full"},
      {"I/O error writing", {FileOp::kWrite, 40, EIO, false, true}, "access denied"},
      {"I/O error reading", {FileOp::kRead, 60, EIO, false, true}, "access denied"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Restore();
    platform::InjectFault(c.Injected);
    std::string operator_lines;
    const ImportSummary s = Import(&operator_lines);
    platform::ClearFaults();
    ASSERT_TRUE(s.stopped_at_failure());
    EXPECT_EQ(s.failure(), c.Why);
    EXPECT_EQ(s.skipped(SkipReason::kNotSaved), 1);
    const int posted = s.posted_total();
    EXPECT_GT(posted, 0);
    EXPECT_LT(posted, kReplies);
    const std::string verb = c.Injected.Op == FileOp::kRead ? " reading " : " writing ";
    EXPECT_NE(operator_lines.find(std::string(" not saved: ") + c.Why + verb), std::string::npos)
        << operator_lines;
    EXPECT_EQ(Visible(), FirstReplies(posted));
    bool fixed = false, completed = false;
    ExpectReuploadCompletes(ExpectRepairedToAPrefix(posted, fixed, completed));
  }
}

TEST_F(ImportFaultTest, ABlueWaveImportStopsAtTheFailingReplyToo) {
  std::string index(kUpiHeaderSize, 'h');
  for (int i = 1; i <= kReplies; ++i) {
    const Reply r = MakeReply(i);
    UpiRecord u;
    u.From = "ann reader";
    u.To = r.To;
    u.Subject = r.Subject;
    u.UnixDate = 1766400000u;
    u.FileName = "R" + std::to_string(i) + ".TXT";
    u.AreaTag = r.Board;
    std::string text;
    for (const std::string& line : r.Lines) text += line + "\r\n";
    WriteWork(u.FileName, text);
    std::vector<uint8_t> b(kUpiRecordSize);
    EncodeUpiRecord(u, b);
    index.append(b.begin(), b.end());
  }
  WriteWork("MYBBS.UPI", index);
  platform::InjectFault(Fault{FileOp::kWrite, 50, ENOSPC, false, true});
  ImportSummary s;
  OpenReplyIndex("MYBBS.UPI", ReplyIndexKind::kUpi, kUpiHeaderSize);
  ::testing::internal::CaptureStderr();
  ReplyImport import(kPacketBlueWave, index_, CallerTable(), CallerUser(), s);
  ImportBlueWaveReplies(import);
  const std::string err = ::testing::internal::GetCapturedStderr();
  CloseBlueWaveReply(index_);
  platform::ClearFaults();
  ASSERT_TRUE(s.stopped_at_failure()) << err;
  EXPECT_EQ(s.skipped(SkipReason::kNotSaved), 1);
  EXPECT_EQ(s.skipped_total(), 1);
  EXPECT_EQ(Visible(), FirstReplies(s.posted_total()));
  EXPECT_GT(s.posted_total(), 0);
}

}  // namespace
}  // namespace owlgate
