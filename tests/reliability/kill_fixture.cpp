/*
 * Builds a two-node BBS in a temporary directory, opens it in the test process and compares the
 * board's message base before and after an operation. SetUp resolves the board's directory, from
 * which the path helpers form the names of the three files. One base_ is shared by the methods:
 * Highest, ReadAll, VerifyLedger and SaveNext open it and leave it closed, while Save works on a
 * base already open and so needs OpenBoard again after them. Check runs the real tool as a child
 * process and splits its output; ForeignFindings weighs those lines against two snapshots.
 */
#include "reliability/kill_fixture.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/system_config.h"
#include "bbsdata/user_file.h"
#include "common/bytes.h"
#include "msgbase/base_header.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_save.h"
#include "msgbase/message_text.h"
#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "sharedfile/shared_file.h"
#include "sharedfile/shared_file_lock.h"

namespace owlgate::testing {

// The child gets a fixed clock through its environment, so its results don't depend on the day of
// the run, and 60 seconds at most, so a hung tool can't hang the tests.
ChildOutcome BbsTool(const std::vector<std::string>& args) {
  ChildOptions c;
  c.Argv = {OWLGATE_BBS_BIN};
  c.Argv.insert(c.Argv.end(), args.begin(), args.end());
  c.EnvAdd = {"OWLGATE_NOW=2026-12-22T14:30:00"};
  c.TimeLimitSeconds = 60;
  return RunChild(c);
}

// The child must have created the BBS before this process changes into its directory and opens its
// files. Faults left by an earlier test are cleared before the layers start.
void KillFixture::SetUp() {
  const ChildOutcome init = BbsTool({"init", dir_.path(), "--nodes", "2"});
  ASSERT_TRUE(init.Exited && init.ExitCode == 0) << init.Err;
  cwd_ = std::make_unique<ScopedChdir>(dir_.path());
  platform::ClearFaults();
  InitSharedFileLayer();
  InitSystemConfigLayer();
  InitUserFileLayer();
  InitMessageBaseLayer();
  ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig | kBbsPartNodes));
  ASSERT_TRUE(Multinode());
  LoadSubboardList();
  const SubboardEntry* e = FindSubboard(kBoard);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(platform::ResolveDosPath(e->Directory, board_dir_), 0);
  // An empty path stays empty, since a lone slash would turn the file names into paths from the
  // root.
  if (!board_dir_.empty() && board_dir_.back() != '/') board_dir_ += '/';
}

// Faults go first so that none strikes while the files are closed; the working directory is
// restored only after that.
void KillFixture::TearDown() {
  platform::ClearFaults();
  CloseMessageBase(base_);
  CloseBbsFiles();
  cwd_.reset();
}

std::string KillFixture::HdrPath() const { return board_dir_ + kBoard + ".HDR"; }
std::string KillFixture::MsgPath() const { return board_dir_ + kBoard + ".MSG"; }
std::string KillFixture::MbrPath() const { return board_dir_ + kBoard + ".MBR"; }

// A failed ASSERT returns from this helper only, so the calling method goes on running.
void KillFixture::OpenBoard() { ASSERT_TRUE(OpenMessageBase(base_, kBoard, kBasePartAll)); }

int32_t KillFixture::Highest() {
  OpenBoard();
  const int32_t h = base_.Header.HighestNumber;
  CloseMessageBase(base_);
  return h;
}

// Follows the number links from FirstNumber and stops at number 0, at LastNumber or at a number
// the lookup can't find. A base that doesn't open gives an empty ledger, just as an empty base
// does.
Ledger KillFixture::ReadAll() {
  Ledger out;
  if (!OpenMessageBase(base_, kBoard, kBasePartAll)) return out;
  int32_t number = base_.Header.FirstNumber;
  // The guard ends a walk whose links form a loop; messages met twice merely overwrite their own
  // entry.
  for (int guard = 0; number != 0 && guard < 100000; ++guard) {
    MessageHeader h;
    if (FindMessageHeader(base_, HeaderKey::kNumber, number, h) == 0) break;
    LineList list;
    ReadMessageText(base_, h.FirstBlock, list, true);
    out[number] = {h.From, h.To, h.Subject, list.lines()};
    if (number == base_.Header.LastNumber) break;
    number = h.NextNumber;
  }
  CloseMessageBase(base_);
  return out;
}

// Looks each number up instead of following the links, and gathers all differences rather than
// stopping at the first.
std::string KillFixture::VerifyLedger(const Ledger& ledger) {
  if (!OpenMessageBase(base_, kBoard, kBasePartAll)) return "the base does not open";
  std::string bad;
  for (const auto& [number, m] : ledger) {
    MessageHeader h;
    if (FindMessageHeader(base_, HeaderKey::kNumber, number, h) == 0) {
      bad += "message " + std::to_string(number) + " is not found; ";
      continue;
    }
    LineList list;
    ReadMessageText(base_, h.FirstBlock, list, true);
    if (h.From != m.From || h.To != m.To || h.Subject != m.Subject || list.lines() != m.Lines)
      bad += "message " + std::to_string(number) + " reads back changed; ";
  }
  // Catches messages the ledger doesn't know: with 5 in the ledger and 6 counted, every lookup
  // above can succeed and this still reports.
  if (base_.Header.Count != static_cast<int32_t>(ledger.size()))
    bad += "the base counts " + std::to_string(base_.Header.Count) + " messages, not " +
           std::to_string(ledger.size());
  CloseMessageBase(base_);
  return bad;
}

// The same seed gives the same message. Seed 10 gives "Writer 10", "Nobody Here" and 11 lines, the
// first two 54 and 111 characters long.
LedgerEntry KillFixture::MakeMessage(uint32_t seed) {
  static const char* kNames[] = {"Robin Hale", "Sam Ito", "", "Lee Park", "Nobody Here", ""};
  LedgerEntry m;
  m.From = "Writer " + std::to_string(seed % 97);
  m.To = kNames[seed % 6];
  m.Subject = "Subject " + std::to_string(seed);
  const int lines = 1 + static_cast<int>(seed % 12);
  for (int i = 0; i < lines; ++i) {
    // Lengths run from 0 to 255, so empty lines occur too: seed 0 makes a message of one empty
    // line.
    const size_t len = (seed * 31u + static_cast<uint32_t>(i) * 57u) % 256u;
    std::string line(len, static_cast<char>('a' + (seed + static_cast<uint32_t>(i)) % 26));
    if (!line.empty()) line[0] = 'L';
    m.Lines.push_back(line);
  }
  return m;
}

int32_t KillFixture::Save(const LedgerEntry& m, int32_t reply_to) {
  MessageHeader h;
  if (reply_to != 0) {
    MessageHeader original;
    // A reply is tied to the original's DateKey, not its number. When the original isn't found,
    // the message is saved without a reply link.
    if (FindMessageHeader(base_, HeaderKey::kNumber, reply_to, original) != 0)
      h.ReplyTo = original.DateKey;
  }
  h.From = m.From;
  h.To = m.To;
  h.Subject = m.Subject;
  h.Year = 26;
  h.Month = 12;
  h.Day = 22;
  h.Hour = 14;
  h.Minute = 30;
  LineList lines;
  for (const std::string& l : m.Lines) lines.Append(l);
  return SaveMessage(base_, lines, h) != 0 ? h.Number : 0;
}

// Only Save is timed, not the opening. The base is closed before the checks, so a failed save
// leaves it closed and the ledger unchanged.
void KillFixture::SaveNext(Ledger& ledger, uint32_t seed) {
  OpenBoard();
  const LedgerEntry m = MakeMessage(seed);
  const auto start = std::chrono::steady_clock::now();
  const int32_t number = Save(m);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  CloseMessageBase(base_);
  ASSERT_NE(number, 0) << "the next save failed";
  EXPECT_LT(seconds, 2.0) << "the next save waited for a lock";
  ledger[number] = m;
}

BaseSnapshot KillFixture::Snapshot() const {
  return {ReadFileBytes(HdrPath()), ReadFileBytes(MsgPath()), ReadFileBytes(MbrPath())};
}

namespace {

// Record numbers whose bytes differ between two images of one record file
// (records past the old end count as written); 0 stands for the bytes
// before the first record.
std::set<int32_t> WrittenRecords(const std::string& before, const std::string& after) {
  std::set<int32_t> out;
  if (after.size() < 12) return out;
  const Bytes a(reinterpret_cast<const uint8_t*>(after.data()), after.size());
  // The record size and the start of the data come from the later image's own header. With size
  // 256 and start 8332, byte 8588 belongs to record 2.
  const size_t size = GetU16(a, 2);
  const size_t offset = static_cast<size_t>(GetI32(a, 4));
  if (size == 0) return out;
  for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    // The size tests come first to keep both indexes in range; they also make records cut off by a
    // shrinking file count as written.
    const bool differs = i >= before.size() || i >= after.size() || before[i] != after[i];
    if (!differs) continue;
    out.insert(i < offset ? 0 : static_cast<int32_t>((i - offset) / size + 1));
  }
  return out;
}

}  // namespace

// One matching mention is enough to drop a whole line. Record numbers of the three files share one
// set, so a number written in any of them matches.
std::vector<std::string> KillFixture::ForeignFindings(const std::vector<std::string>& findings,
                                                      const BaseSnapshot& before,
                                                      const BaseSnapshot& now,
                                                      int32_t highest_before) {
  const std::set<int32_t> hdr = WrittenRecords(before.Hdr, now.Hdr);
  std::set<int32_t> written = hdr;
  for (int32_t r : WrittenRecords(before.Msg, now.Msg)) written.insert(r);
  for (int32_t r : WrittenRecords(before.Mbr, now.Mbr)) written.insert(r);
  // The messages whose headers were written, by their number before and
  // after, and any number above the highest given (a new message).
  std::set<int32_t> messages;
  for (int32_t r : hdr) {
    if (r == 0) continue;
    // Records count from 1, and the message number starts at byte 1 of its header.
    const size_t at = kHeaderDataOffset + static_cast<size_t>(r - 1) * kMessageHeaderSize + 1;
    // Both images are read so that a renumbered header counts under its old and its new number; a
    // record just appended is missing from the earlier one.
    for (const std::string* image : {&before.Hdr, &now.Hdr})
      if (image->size() >= at + 4)
        messages.insert(
            GetI32(Bytes(reinterpret_cast<const uint8_t*>(image->data()), image->size()), at));
  }
  std::vector<std::string> out;
  for (const std::string& line : findings) {
    bool touched = false;
    for (const char* word : {"record ", "block ", "message "}) {
      const std::string w = word;
      for (size_t at = line.find(w); at != std::string::npos; at = line.find(w, at + 1)) {
        size_t i = at + w.size();
        const bool negative = i < line.size() && line[i] == '-';
        if (negative) ++i;
        if (i >= line.size() || line[i] < '0' || line[i] > '9') continue;
        int32_t n = 0;
        // Clamping at every digit keeps a very long number within int32_t, so the negation below
        // can't overflow.
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
          n = static_cast<int32_t>(std::min<int64_t>(int64_t{n} * 10 + (line[i] - '0'), INT32_MAX));
        if (negative) n = -n;
        if (w == "message ") {
          touched |= n > highest_before || messages.count(n) != 0;
        } else {
          touched |= written.count(n) != 0;
        }
      }
    }
    // The BaseHeader's counters (a message saved but not yet counted).
    touched |= (line.find("base header") != std::string::npos ||
                line.find("tree header") != std::string::npos) &&
               written.count(0) != 0;
    if (!touched) out.push_back(line);
  }
  return out;
}

// The path in held is set when a file can't be opened as well as when its lock is refused, and is
// left alone on success.
bool KillFixture::LocksFree(std::string& held) const {
  for (const std::string& path : {HdrPath(), MsgPath(), MbrPath()}) {
    platform::DosFile f;
    if (f.Open(path) != 0 || f.Lock(0, kFileHeaderSize) != 0) {
      held = path;
      return false;
    }
    (void)f.Unlock(0, kFileHeaderSize);
  }
  return true;
}

CheckRun KillFixture::Check(bool repair) const {
  CheckRun run;
  std::vector<std::string> args = {"check", dir_.path(), kBoard};
  if (repair) args.push_back("--repair");
  run.Outcome = BbsTool(args);
  size_t pos = 0;
  const std::string& out = run.Outcome.Out;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(pos, end - pos);
    pos = end + 1;
    // The last line is the verdict whatever its prefix, with or without a final newline: in
    // "a\nb\n", pos reaches 4, the size, after "b". Empty output leaves the verdict empty.
    if (pos >= out.size()) {
      run.Verdict = line;
    } else if (line.rfind("repaired: ", 0) == 0) {
      run.Repaired.push_back(line.substr(10));
    } else if (line.rfind("unrepaired: ", 0) == 0) {
      run.Unrepaired.push_back(line.substr(12));
    } else if (!line.empty()) {
      run.Findings.push_back(line);
    }
  }
  return run;
}

}  // namespace owlgate::testing
