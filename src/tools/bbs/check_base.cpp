// The invariants of one message base.
#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "bbsdata/members.h"
#include "msgbase/base_lock.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "msgbase/thread_check.h"
#include "tools/bbs/check.h"

namespace owlgate::bbstool {
namespace {

struct Header {
  int32_t Record;
  MessageHeader H;
};

std::string Msg(const MessageHeader& h, int32_t r) {
  return "message " + std::to_string(h.Number) + " (record " + std::to_string(r) + ")";
}

// Checks one open base from a copy of its headers in memory. The caller must hold the base's lock
// and have read the base header afresh, since the checks compare records read at different
// moments.
class BaseChecker {
 public:
  BaseChecker(MessageBase& base, CheckReport& report) : report_(report), b_(base) {}

  // LoadHeaders has to run first: it sets n_, sizes the vectors that the other checks index by
  // record number, and fills by_number_, which the base chain and recipient chains are followed
  // through.
  void Run() {
    LoadHeaders();
    CheckHashTable(HeaderKey::kNumber);
    CheckHashTable(HeaderKey::kDateKey);
    CheckBaseChain();
    CheckText();
    CheckMembers();
    for (const ThreadFinding& f : CheckThreads(all_, in_use_))
      Add(b_.Hdr, FindingKind::kThread, f.Record, f.Text);
  }

 private:
  void Add(const SharedFile& f, FindingKind k, int32_t r, std::string text) {
    report_.Add(f.Path, k, r, std::move(text));
  }

  void LoadHeaders() {
    free_hdr_ = CheckFreeList(b_.Hdr, report_);
    n_ = HeaderRecordCount(b_);
    // One entry more than there are records, so a record number is the index and entry 0 stays a
    // filler.
    all_.assign(static_cast<size_t>(n_) + 1, MessageHeader{});
    in_use_.assign(static_cast<size_t>(n_) + 1, false);
    for (int32_t r = 1; r <= n_; ++r) {
      MessageHeader& h = all_[static_cast<size_t>(r)];
      ReadHeaderRecord(b_, r, h);
      // The header of a free record stays in all_, so a hash chain that wrongly reaches it can
      // still be followed through its links.
      if (h.Status == kRecordStatusFree) continue;
      // An unknown status is reported, but the record then counts as in use, so its links and text
      // are still checked.
      if (h.Status != kRecordStatusInUse)
        Add(b_.Hdr, FindingKind::kStatus, r,
            "header record " + std::to_string(r) + " has status " + std::to_string(h.Status));
      in_use_[static_cast<size_t>(r)] = true;
      // emplace keeps the first record. If records 3 and 7 both hold number 40, by_number_ leads
      // to 3 and the finding names 7. Record 7 is later reported as off the base chain too,
      // because that walk looks records up by number.
      auto [it, fresh] = by_number_.emplace(h.Number, r);
      if (!fresh)
        Add(b_.Hdr, FindingKind::kDuplicate, r,
            Msg(h, r) + " has the same number as record " + std::to_string(it->second));
      auto [kit, kfresh] = by_key_.emplace(h.DateKey, r);
      if (!kfresh)
        Add(b_.Hdr, FindingKind::kDuplicate, r,
            Msg(h, r) + " has the same DateKey " + std::to_string(h.DateKey) + " as record " +
                std::to_string(kit->second));
    }
  }

  // Walks every slot's chain for one of the two keys. `reached` is shared by all slots, so it
  // catches a loop within a chain as well as two chains that run into the same record, and no
  // record is visited twice.
  void CheckHashTable(HeaderKey by) {
    const char* table = by == HeaderKey::kNumber ? "number" : "DateKey";
    std::vector<bool> reached(static_cast<size_t>(n_) + 1, false);
    for (int slot = 0; slot < kHashSlots; ++slot) {
      int32_t cur = ReadHashEntry(b_, by, slot);
      // 0 means the link came from the table slot itself; it is also the record number given in
      // the finding.
      int32_t from = 0;
      // Wider than the 32-bit keys, so the first key of a chain passes even if it is the largest
      // int32_t.
      int64_t prev_key = INT64_MAX;
      while (cur != 0) {
        const std::string where =
            from == 0 ? std::string(table) + " table slot " + std::to_string(slot)
                      : std::string(table) + " link of record " + std::to_string(from);
        // Must come before any indexing with `cur`. A bad link ends this chain only; the remaining
        // slots are still walked.
        if (cur < 0 || cur > n_) {
          Add(b_.Hdr, FindingKind::kHashChain, from,
              where + " points to record " + std::to_string(cur) + ", outside the file");
          break;
        }
        if (reached[static_cast<size_t>(cur)]) {
          Add(b_.Hdr, FindingKind::kHashChain, from,
              where + " reaches record " + std::to_string(cur) + " a second time");
          break;
        }
        reached[static_cast<size_t>(cur)] = true;
        const MessageHeader& h = all_[static_cast<size_t>(cur)];
        const int32_t key = by == HeaderKey::kNumber ? h.Number : h.DateKey;
        if (!in_use_[static_cast<size_t>(cur)])
          Add(b_.Hdr, FindingKind::kHashChain, cur,
              where + " reaches free record " + std::to_string(cur));
        if (HashSlot(key) != slot)
          Add(b_.Hdr, FindingKind::kHashChain, cur,
              Msg(h, cur) + " is in " + table + " slot " + std::to_string(slot) + " but its key " +
                  std::to_string(key) + " belongs in slot " + std::to_string(HashSlot(key)));
        // Equal keys are a break too: in a chain 90, 40, 40 the second 40 is reported.
        if (key >= prev_key)
          Add(b_.Hdr, FindingKind::kHashChain, cur,
              Msg(h, cur) + " breaks the descending order of its " + table + " chain");
        prev_key = key;
        from = cur;
        cur = by == HeaderKey::kNumber ? h.NumberLink : h.DateKeyLink;
      }
    }
    // When a walk was cut short, records behind the bad link show up here unless another chain
    // reached them, so one broken link can cause several findings.
    for (int32_t r = 1; r <= n_; ++r)
      if (in_use_[static_cast<size_t>(r)] && !reached[static_cast<size_t>(r)])
        Add(b_.Hdr, FindingKind::kHashChain, r,
            Msg(all_[static_cast<size_t>(r)], r) + " is not reachable from the " + table +
                " table");
  }

  // Compares the base header's counters with the headers in use, then follows the chain from
  // FirstNumber by message number. The record links are not followed but compared with the record
  // that each number leads to.
  void CheckBaseChain() {
    const BaseHeader& bh = b_.Header;
    int32_t in_use = 0;
    int32_t max_number = 0;
    for (int32_t r = 1; r <= n_; ++r) {
      if (!in_use_[static_cast<size_t>(r)]) continue;
      ++in_use;
      max_number = std::max(max_number, all_[static_cast<size_t>(r)].Number);
    }
    if (bh.Count != in_use)
      Add(b_.Hdr, FindingKind::kBaseChain, 0,
          "base header counts " + std::to_string(bh.Count) + " messages but " +
              std::to_string(in_use) + " headers are in use");
    // Only a value that is too low is wrong. A highest number of 90 passes when the highest
    // message in use is 80.
    if (bh.HighestNumber < max_number)
      Add(b_.Hdr, FindingKind::kBaseChain, 0,
          "base header's highest number " + std::to_string(bh.HighestNumber) +
              " is below message " + std::to_string(max_number));
    // Both are 0 for an empty base and both nonzero otherwise.
    if ((bh.FirstNumber == 0) != (bh.LastNumber == 0))
      Add(b_.Hdr, FindingKind::kBaseChain, 0,
          "base header's first (" + std::to_string(bh.FirstNumber) + ") and last (" +
              std::to_string(bh.LastNumber) + ") message numbers disagree");
    std::vector<bool> on_chain(static_cast<size_t>(n_) + 1, false);
    int32_t number = bh.FirstNumber;
    int32_t prev_number = 0;
    int32_t prev_record = 0;
    int32_t length = 0;
    while (number != 0) {
      const auto it = by_number_.find(number);
      // by_number_ holds headers in use only, so a link to a message whose record has been freed
      // also ends here.
      if (it == by_number_.end()) {
        Add(b_.Hdr, FindingKind::kBaseChain, prev_record,
            (prev_record == 0
                 ? std::string("base header's first message ")
                 : "next link of " + Msg(all_[static_cast<size_t>(prev_record)], prev_record) +
                       " names message ") +
                std::to_string(number) + ", which does not exist");
        break;
      }
      const int32_t r = it->second;
      if (on_chain[static_cast<size_t>(r)]) {
        Add(b_.Hdr, FindingKind::kBaseChain, r,
            "base chain loops back to " + Msg(all_[static_cast<size_t>(r)], r));
        break;
      }
      on_chain[static_cast<size_t>(r)] = true;
      ++length;
      const MessageHeader& h = all_[static_cast<size_t>(r)];
      // prev_number is still 0 at the first message, which must therefore name 0 as its previous.
      if (h.PrevNumber != prev_number)
        Add(b_.Hdr, FindingKind::kBaseChain, r,
            Msg(h, r) + " names " + std::to_string(h.PrevNumber) + " as previous, not " +
                std::to_string(prev_number));
      if (prev_record != 0) {
        const MessageHeader& p = all_[static_cast<size_t>(prev_record)];
        // If message 12 in record 5 is followed by message 15 in record 9, record 5 must hold
        // NextNumber 15 and NextRecord 9.
        if (p.NextRecord != r)
          Add(b_.Hdr, FindingKind::kBaseChain, prev_record,
              Msg(p, prev_record) + " names record " + std::to_string(p.NextRecord) +
                  " as next, not " + std::to_string(r));
        if (h.Number <= p.Number)
          Add(b_.Hdr, FindingKind::kBaseChain, r,
              Msg(h, r) + " follows message " + std::to_string(p.Number) + " in the base chain");
      }
      prev_number = number;
      prev_record = r;
      number = h.NextNumber;
    }
    // An empty chain skips these end checks. After a break `number` still holds the link that
    // failed, so the tests for 0 keep a chain that was cut short from being judged by its last
    // record.
    if (prev_record != 0) {
      const MessageHeader& last = all_[static_cast<size_t>(prev_record)];
      if (last.Number != bh.LastNumber && number == 0)
        Add(b_.Hdr, FindingKind::kBaseChain, prev_record,
            "base chain ends at message " + std::to_string(last.Number) +
                " but the base header's last message is " + std::to_string(bh.LastNumber));
      if (number == 0 && last.NextRecord != 0)
        Add(b_.Hdr, FindingKind::kBaseChain, prev_record,
            Msg(last, prev_record) + " ends the base chain but names record " +
                std::to_string(last.NextRecord) + " as next");
    }
    for (int32_t r = 1; r <= n_; ++r)
      if (in_use_[static_cast<size_t>(r)] && !on_chain[static_cast<size_t>(r)])
        Add(b_.Hdr, FindingKind::kBaseChain, r,
            Msg(all_[static_cast<size_t>(r)], r) + " is not on the base chain");
    (void)length;
  }

  // Follows each message's text blocks, then looks for blocks that no message reached. `owner`
  // maps a block to the header record that claimed it first, with 0 for none. One array finds both
  // faults: a block shared by two messages names the other message, and a loop names the message
  // itself.
  void CheckText() {
    const std::vector<bool> free_msg = CheckFreeList(b_.Msg, report_);
    const int32_t m = RecordCount(b_.Msg);
    std::vector<int32_t> owner(static_cast<size_t>(m) + 1, 0);
    std::array<uint8_t, kTextBlockSize> buf{};
    for (int32_t r = 1; r <= n_; ++r) {
      if (!in_use_[static_cast<size_t>(r)]) continue;
      const MessageHeader& h = all_[static_cast<size_t>(r)];
      int32_t blk = h.FirstBlock;
      int32_t from = 0;
      // Starts as CR, so a message whose blocks are all empty is not reported. An empty block
      // later in the chain leaves the last character seen before it in place.
      char last_char = 13;
      while (blk != 0) {
        const std::string where =
            from == 0 ? Msg(h, r) + "'s first text block" : "text block " + std::to_string(from);
        if (blk < 0 || blk > m) {
          Add(b_.Msg, FindingKind::kText, r,
              where + " links to block " + std::to_string(blk) + ", outside the file");
          break;
        }
        if (owner[static_cast<size_t>(blk)] != 0) {
          Add(b_.Msg, FindingKind::kText, r,
              where + " links to block " + std::to_string(blk) + ", already used by " +
                  Msg(all_[static_cast<size_t>(owner[static_cast<size_t>(blk)])],
                      owner[static_cast<size_t>(blk)]));
          break;
        }
        owner[static_cast<size_t>(blk)] = r;
        ReadRecord(b_.Msg, blk, buf);
        const TextBlock t = DecodeTextBlock(buf);
        // The status byte and the free list are separate evidence, and either one is enough for a
        // finding. The walk goes on, so the blocks behind this one still get their owner.
        if (t.Status != kTextBlockInUse || free_msg[static_cast<size_t>(blk)])
          Add(b_.Msg, FindingKind::kText, blk,
              "text block " + std::to_string(blk) + " of " + Msg(h, r) + " is not marked in use");
        if (!t.Text.empty()) last_char = t.Text.back();
        from = blk;
        blk = t.Next;
      }
      if (h.FirstBlock != 0 && last_char != 13)
        Add(b_.Msg, FindingKind::kText, r, Msg(h, r) + "'s text does not end with CR");
    }
    // Runs after all messages have claimed their blocks, or blocks of later messages would look
    // orphaned. Blocks behind a broken link have no owner and are reported here.
    for (int32_t blk = 1; blk <= m; ++blk) {
      if (owner[static_cast<size_t>(blk)] != 0 || free_msg[static_cast<size_t>(blk)]) continue;
      ReadRecord(b_.Msg, blk, buf);
      // A block marked free but absent from the free list is not an orphan, so it is passed over
      // here.
      if (buf[0] != kRecordStatusFree)
        Add(b_.Msg, FindingKind::kText, blk,
            "text block " + std::to_string(blk) + " belongs to no message");
    }
  }

  // The tree walk supplies the member records to visit, so recipient chains are checked for the
  // members reachable in the tree.
  void CheckMembers() {
    const std::vector<bool> free_mbr = CheckFreeList(b_.Mbr, report_);
    const std::vector<int32_t> members =
        CheckTreeFile(b_.Mbr, MemberNameCompare, free_mbr, report_);
    for (int32_t q : members) {
      MemberRecord m;
      ReadMember(b_.Mbr, m, q);
      CheckRecipientChain(m, q);
    }
  }

  // Walks one member's personal messages by number, as CheckBaseChain does for the base. A missing
  // message or a loop returns at once, so the end checks at the bottom see only chains walked to
  // their end. Findings about a link or addressee are filed against the header record, those about
  // the chain as a whole against the member.
  void CheckRecipientChain(const MemberRecord& m, int32_t q) {
    const std::string who = "member " + m.Name + " (record " + std::to_string(q) + ")";
    if ((m.FirstPersonal == 0) != (m.LastPersonal == 0)) {
      Add(b_.Mbr, FindingKind::kRecipient, q,
          who + " has first personal message " + std::to_string(m.FirstPersonal) + " but last " +
              std::to_string(m.LastPersonal));
      return;
    }
    // Fresh for each member, so it detects loops in this chain only. A message on another member's
    // chain is caught by the addressee test instead.
    std::vector<bool> seen(static_cast<size_t>(n_) + 1, false);
    int32_t number = m.FirstPersonal;
    int32_t prev_number = 0;
    int32_t prev_record = 0;
    while (number != 0) {
      const auto it = by_number_.find(number);
      if (it == by_number_.end()) {
        Add(b_.Mbr, FindingKind::kRecipient, q,
            who + "'s personal chain names message " + std::to_string(number) +
                ", which does not exist");
        return;
      }
      const int32_t r = it->second;
      if (seen[static_cast<size_t>(r)]) {
        Add(b_.Mbr, FindingKind::kRecipient, q, who + "'s personal chain loops");
        return;
      }
      seen[static_cast<size_t>(r)] = true;
      const MessageHeader& h = all_[static_cast<size_t>(r)];
      // The addressee is put through MemberKey first, because the comparison is with the name as
      // the member record stores it.
      if (MemberKey(h.To) != m.Name)
        Add(b_.Hdr, FindingKind::kRecipient, r,
            Msg(h, r) + " is in " + who + "'s personal chain but is addressed to " + h.To);
      if (h.RecipientPrev != prev_number)
        Add(b_.Hdr, FindingKind::kRecipient, r,
            Msg(h, r) + " names " + std::to_string(h.RecipientPrev) +
                " as previous personal message, not " + std::to_string(prev_number));
      if (prev_record != 0 && all_[static_cast<size_t>(prev_record)].RecipientNextRecord != r)
        Add(b_.Hdr, FindingKind::kRecipient, prev_record,
            Msg(all_[static_cast<size_t>(prev_record)], prev_record) +
                " names the wrong record as next personal message");
      prev_number = number;
      prev_record = r;
      number = h.RecipientNext;
    }
    // Also right for an empty chain: prev_number stays 0 and, after the test at the top,
    // LastPersonal is 0 as well.
    if (prev_number != m.LastPersonal)
      Add(b_.Mbr, FindingKind::kRecipient, q,
          who + "'s personal chain ends at message " + std::to_string(prev_number) +
              " but the member's last personal message is " + std::to_string(m.LastPersonal));
    if (prev_record != 0 && all_[static_cast<size_t>(prev_record)].RecipientNextRecord != 0)
      Add(b_.Hdr, FindingKind::kRecipient, prev_record,
          Msg(all_[static_cast<size_t>(prev_record)], prev_record) +
              " ends a personal chain but names a next record");
  }

  CheckReport& report_;
  MessageBase& b_;
  // Number of header records, and so the highest valid record number.
  int32_t n_ = 0;
  std::vector<MessageHeader> all_;
  std::vector<bool> in_use_;
  std::vector<bool> free_hdr_;
  // Message number to the first record in use that holds it.
  std::map<int32_t, int32_t> by_number_;
  // Serves to find duplicate DateKeys while the headers load.
  std::map<int32_t, int32_t> by_key_;
};

}  // namespace

// Returns nothing: a base that cannot be opened or locked becomes a kMissing finding, so the
// caller can go on to the next base.
void CheckMessageBase(const std::string& directory, const std::string& name, CheckReport& report) {
  MessageBase b;
  if (!OpenMessageBaseAt(b, directory, name, kBasePartAll)) {
    report.Add(directory + name, FindingKind::kMissing, 0,
               "the message base files (.HDR, .MSG, .MBR) cannot all be opened");
    return;
  }
  // A consistent view: no node changes the base while it is checked.
  bool checked = false;
  {
    const BaseLock lock(b, BaseLockFiles::kAll);
    if (lock.held()) {
      // Read again under the lock, because another node may have changed the counters between the
      // opening and the lock.
      ReadBaseHeader(b);
      BaseChecker(b, report).Run();
      checked = true;
    }
  }
  if (!checked)
    report.Add(directory + name, FindingKind::kMissing, 0,
               "the message base could not be locked for checking");
}

}  // namespace owlgate::bbstool
