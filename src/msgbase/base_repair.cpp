// Repair of interrupted updates; the rules are in base_repair.h.
#include "msgbase/base_repair.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "bbsdata/members.h"
#include "msgbase/base_lock.h"
#include "msgbase/message_base.h"
#include "msgbase/text_block.h"
#include "msgbase/thread_check.h"
#include "sharedfile/file_walk.h"
#include "sharedfile/member_tree.h"

namespace owlgate {
namespace {

using Prefix = std::array<uint8_t, kRecordPrefixSize>;

std::string Num(int32_t v) { return std::to_string(v); }

class Repairer {
 public:
  Repairer(MessageBase& b, RepairResult& out) : b_(b), out_(out) {}

  void Run() {
    ReadBaseHeader();
    hdr_list_ = WalkFreeList(b_.Hdr);
    msg_list_ = WalkFreeList(b_.Msg);
    mbr_list_ = WalkFreeList(b_.Mbr);
    RepairTree();
    LoadHeaders();
    FindAccounted();
    CompleteUncounted();
    RemoveUncounted();
    RepairThreads();
    MarkReferencedBlocks();
    RepairFreeList(b_.Hdr, keep_, "header record");
    RepairFreeList(b_.Msg, blocks_, "text block");
    RepairFreeList(b_.Mbr, tree_nodes_, "member record");
  }

 private:
  void Act(const SharedFile& f, const std::string& what) {
    out_.Actions.push_back(f.Path + ": " + what);
  }

  // A record that holds data: not marked free and not on the free list (a
  // record on the list marked taken is an allocation cut off early).
  static bool Holds(SharedFile& f, const std::vector<bool>& on_list, int32_t r) {
    if (on_list[static_cast<size_t>(r)]) return false;
    Prefix p{};
    ReadPrefix(f, r, p);
    return p[0] != kRecordStatusFree;
  }

  // ---- .MBR ---------------------------------------------------------------

  // In-order walk; false when a link leaves the file, reaches a node twice
  // or a free record, or the keys are out of order.
  bool WalkTree(std::vector<int32_t>& order) {
    bool sound = true;
    TreeWalkEvents events;
    events.BadLink = [&](TreeLinkFault, int32_t, int32_t, const char*) { sound = false; };
    events.FollowFree = [&](int32_t) {
      sound = false;
      return false;
    };
    events.OutOfOrder = [&](int32_t, int32_t) { sound = false; };
    order = owlgate::WalkTree(b_.Mbr, MemberNameCompare, mbr_list_, events);
    return sound;
  }

  void RepairTree() {
    SharedFile& f = b_.Mbr;
    const int32_t n = RecordCount(f);
    std::vector<int32_t> order;
    const bool sound = WalkTree(order);
    TreeHeader th = ReadTreeHeader(f);
    std::vector<bool> in_tree(static_cast<size_t>(n) + 1, false);
    for (int32_t r : order) in_tree[static_cast<size_t>(r)] = true;
    std::vector<int32_t> outside;  // members holding data but not in the tree
    std::vector<uint8_t> rec(std::max<size_t>(f.RecordSize, kMemberRecordSize), 0);
    for (int32_t r = 1; r <= n; ++r) {
      if (in_tree[static_cast<size_t>(r)] || !Holds(f, mbr_list_, r)) continue;
      ReadRecord(f, r, rec);
      if (!DecodeMemberRecord(rec).Name.empty()) outside.push_back(r);
    }
    if (!sound) {
      // An unjoin cut off between its link rewrites: no node is lost, but
      // the links no longer form a tree. Every member is linked afresh; the
      // record numbers (which other nodes hold) do not change.
      std::vector<int32_t> all = order;
      all.insert(all.end(), outside.begin(), outside.end());
      std::sort(all.begin(), all.end());
      th.Root = 0;
      th.Count = 0;
      WriteTreeHeader(f, th);
      int32_t linked = 0;
      for (int32_t r : all) {
        ReadRecord(f, r, rec);
        if (TreeInsert(f, rec, MemberNameCompare, r) == r) ++linked;
      }
      Act(f, "member tree relinked from its " + Num(linked) + " members");
    } else {
      const int32_t nodes = static_cast<int32_t>(order.size());
      // A count above the nodes reached means an unjoin was cut off before
      // its count was written: the member it was moving (or removing) may be
      // the one outside the tree, and it goes back in. With the count equal,
      // an outside record is a join that never got linked: it is freed below.
      if (th.Count > nodes && !outside.empty()) {
        th.Count = nodes;
        WriteTreeHeader(f, th);
        for (int32_t r : outside) {
          ReadRecord(f, r, rec);
          if (TreeInsert(f, rec, MemberNameCompare, r) == r)
            Act(f, "member " + DecodeMemberRecord(rec).Name + " (record " + Num(r) +
                       "), cut off from the tree by an interrupted unjoin, linked in again");
        }
        th = ReadTreeHeader(f);
      }
      order.clear();
      WalkTree(order);
      if (th.Count != static_cast<int32_t>(order.size())) {
        Act(f, "tree count " + Num(th.Count) + " set to its " +
                   Num(static_cast<int32_t>(order.size())) + " members");
        th.Count = static_cast<int32_t>(order.size());
        WriteTreeHeader(f, th);
      }
    }
    order.clear();
    WalkTree(order);
    tree_nodes_.assign(static_cast<size_t>(n) + 1, false);
    for (int32_t r : order) tree_nodes_[static_cast<size_t>(r)] = true;
    members_ = order;
  }

  // ---- .HDR ---------------------------------------------------------------

  void LoadHeaders() {
    n_ = HeaderRecordCount();
    all_.assign(static_cast<size_t>(n_) + 1, MessageHeader{});
    holds_.assign(static_cast<size_t>(n_) + 1, false);
    for (int32_t r = 1; r <= n_; ++r) {
      MessageHeader& h = all_[static_cast<size_t>(r)];
      ReadHeaderRecord(r, h);
      if (h.Status == kRecordStatusFree || hdr_list_[static_cast<size_t>(r)]) continue;
      holds_[static_cast<size_t>(r)] = true;
      by_number_.emplace(h.Number, r);
    }
  }

  // The record holding message `number`; among several, the one `hint`
  // names, else the one whose predecessor is `prev_number`.
  int32_t RecordOf(int32_t number, int32_t hint, int32_t prev_number) const {
    const auto [lo, hi] = by_number_.equal_range(number);
    int32_t any = 0;
    for (auto it = lo; it != hi; ++it) {
      if (it->second == hint) return hint;
      if (any == 0 || all_[static_cast<size_t>(it->second)].PrevNumber == prev_number)
        any = it->second;
    }
    return any;
  }

  // The messages the BaseHeader counts: its base chain from the first to
  // the last message.
  void FindAccounted() {
    accounted_.assign(static_cast<size_t>(n_) + 1, false);
    const BaseHeader& bh = b_.Header;
    int32_t number = bh.FirstNumber;
    int32_t hint = 0;
    int32_t prev_number = 0;
    while (number != 0) {
      const int32_t r = RecordOf(number, hint, prev_number);
      if (r == 0 || accounted_[static_cast<size_t>(r)]) break;
      accounted_[static_cast<size_t>(r)] = true;
      last_record_ = r;
      if (number == bh.LastNumber) break;
      prev_number = number;
      hint = all_[static_cast<size_t>(r)].NextRecord;
      number = all_[static_cast<size_t>(r)].NextNumber;
    }
    if (last_record_ != 0 && all_[static_cast<size_t>(last_record_)].Number != bh.LastNumber)
      last_record_ = 0;
  }

  bool InChain(HeaderKey by, const MessageHeader& h, int32_t r) {
    const int32_t key = by == HeaderKey::kNumber ? h.Number : h.DateKey;
    int32_t cur = ReadHashEntry(by, HashSlot(key));
    for (int32_t steps = 0; cur >= 1 && cur <= n_ && steps < n_; ++steps) {
      if (cur == r) return true;
      const MessageHeader& t = all_[static_cast<size_t>(cur)];
      cur = by == HeaderKey::kNumber ? t.NumberLink : t.DateKeyLink;
    }
    return false;
  }

  // The text chain of h, when it is whole: every block inside the file, in
  // use, reached once, the text ending with CR.
  bool WholeText(const MessageHeader& h, std::vector<int32_t>* blocks) {
    const int32_t m = RecordCount(b_.Msg);
    std::vector<int32_t> chain;
    std::array<uint8_t, kTextBlockSize> buf{};
    char last = 0;
    for (int32_t blk = h.FirstBlock; blk != 0;) {
      if (blk < 0 || blk > m || msg_list_[static_cast<size_t>(blk)] ||
          std::find(chain.begin(), chain.end(), blk) != chain.end())
        return false;
      ReadRecord(b_.Msg, blk, buf);
      const TextBlock t = DecodeTextBlock(buf);
      if (t.Status != kTextBlockInUse) return false;
      if (!t.Text.empty()) last = t.Text.back();
      chain.push_back(blk);
      blk = t.Next;
    }
    if (chain.empty() || last != 13) return false;
    if (blocks != nullptr) *blocks = std::move(chain);
    return true;
  }

  // An append cut off just before its BaseHeader write: the message is in
  // both hash chains, follows the last counted message, and its header was
  // written in full (its thread fields are set: they are 0 until its last
  // write). Counting it completes it; RepairThreads then finishes the links
  // of the thread it entered.
  void CompleteUncounted() {
    BaseHeader& bh = b_.Header;
    for (;;) {
      int32_t next = 0;
      if (last_record_ != 0) {
        next = all_[static_cast<size_t>(last_record_)].NextRecord;
      } else if (bh.FirstNumber == 0 && bh.LastNumber == 0) {
        // An empty base: the candidate is the one uncounted header that
        // names no predecessor.
        for (int32_t r = 1; r <= n_ && next == 0; ++r)
          if (holds_[static_cast<size_t>(r)] && all_[static_cast<size_t>(r)].PrevNumber == 0 &&
              all_[static_cast<size_t>(r)].ThreadFirst != 0)
            next = r;
      }
      if (next < 1 || next > n_ || !holds_[static_cast<size_t>(next)] ||
          accounted_[static_cast<size_t>(next)])
        return;
      const MessageHeader& h = all_[static_cast<size_t>(next)];
      const bool follows =
          h.PrevNumber == bh.LastNumber &&
          (last_record_ == 0 || all_[static_cast<size_t>(last_record_)].NextNumber == h.Number);
      if (!follows || h.Number <= bh.HighestNumber || h.DateKey == 0 || h.ThreadFirst == 0 ||
          h.ThreadLast != h.DateKey || h.NextNumber != 0 || !InChain(HeaderKey::kNumber, h, next) ||
          !InChain(HeaderKey::kDateKey, h, next) || !WholeText(h, nullptr))
        return;
      bh.Count += 1;
      bh.HighestNumber = h.Number;
      if (bh.FirstNumber == 0) bh.FirstNumber = h.Number;
      bh.LastNumber = h.Number;
      WriteBaseHeader();
      accounted_[static_cast<size_t>(next)] = true;
      last_record_ = next;
      Act(b_.Hdr, "message " + Num(h.Number) + " (record " + Num(next) +
                      "), saved in full but not counted, counted in the base header");
    }
  }

  void WriteHeader(int32_t r) { WriteHeaderRecord(r, all_[static_cast<size_t>(r)]); }

  // Takes record r out of the hash chain `by` wherever that chain reaches it.
  void UnlinkFromChain(HeaderKey by, int32_t r) {
    const MessageHeader& h = all_[static_cast<size_t>(r)];
    const int32_t key = by == HeaderKey::kNumber ? h.Number : h.DateKey;
    const int slot = HashSlot(key);
    const int32_t link = by == HeaderKey::kNumber ? h.NumberLink : h.DateKeyLink;
    int32_t prev = 0;
    int32_t cur = ReadHashEntry(by, slot);
    for (int32_t steps = 0; cur >= 1 && cur <= n_ && steps < n_; ++steps) {
      if (cur == r) {
        if (prev == 0) {
          WriteHashEntry(by, slot, link);
        } else {
          MessageHeader& p = all_[static_cast<size_t>(prev)];
          (by == HeaderKey::kNumber ? p.NumberLink : p.DateKeyLink) = link;
          WriteHeader(prev);
        }
        return;
      }
      prev = cur;
      const MessageHeader& t = all_[static_cast<size_t>(cur)];
      cur = by == HeaderKey::kNumber ? t.NumberLink : t.DateKeyLink;
    }
  }

  // Whether a kept message carries `number`.
  bool Kept(int32_t number) const {
    const auto [lo, hi] = by_number_.equal_range(number);
    for (auto it = lo; it != hi; ++it)
      if (keep_[static_cast<size_t>(it->second)]) return true;
    return false;
  }
  int32_t KeptRecordOf(int32_t number) const {
    const auto [lo, hi] = by_number_.equal_range(number);
    for (auto it = lo; it != hi; ++it)
      if (keep_[static_cast<size_t>(it->second)]) return it->second;
    return 0;
  }

  // A header holding data that the BaseHeader does not count is the remains
  // of an append that did not finish when its number lies above the highest
  // given, or when it is not a whole message (not in both hash chains, or
  // its text not whole; an allocated record never written is such). A whole
  // message that only damage took off the base chain is kept. The links
  // that reach a removed header are taken back first; the free-list pass
  // then frees its record and blocks.
  void RemoveUncounted() {
    keep_ = accounted_;
    std::vector<int32_t> removed;
    for (int32_t r = 1; r <= n_; ++r) {
      if (!holds_[static_cast<size_t>(r)] || accounted_[static_cast<size_t>(r)]) continue;
      const MessageHeader& h = all_[static_cast<size_t>(r)];
      const bool whole = InChain(HeaderKey::kNumber, h, r) && InChain(HeaderKey::kDateKey, h, r) &&
                         WholeText(h, nullptr);
      if (h.Number > b_.Header.HighestNumber || !whole) {
        removed.push_back(r);
      } else {
        keep_[static_cast<size_t>(r)] = true;
      }
    }
    if (removed.empty()) return;
    if (last_record_ != 0) {
      MessageHeader& last = all_[static_cast<size_t>(last_record_)];
      const int32_t next = last.NextRecord;
      if ((last.NextNumber != 0 || next != 0) &&
          (next < 1 || next > n_ || !keep_[static_cast<size_t>(next)])) {
        last.NextNumber = 0;
        last.NextRecord = 0;
        WriteHeader(last_record_);
        Act(b_.Hdr, "message " + Num(last.Number) + " (record " + Num(last_record_) +
                        "): base chain link to an unfinished message cleared");
      }
    }
    removed_numbers_.clear();
    for (int32_t r : removed) removed_numbers_.push_back(all_[static_cast<size_t>(r)].Number);
    RepairRecipientChains();
    for (int32_t r : removed) {
      UnlinkFromChain(HeaderKey::kNumber, r);
      UnlinkFromChain(HeaderKey::kDateKey, r);
      Act(b_.Hdr, "unfinished message " + Num(all_[static_cast<size_t>(r)].Number) + " (record " +
                      Num(r) + ") removed");
    }
  }

  bool Unfinished(int32_t number) const {
    return !Kept(number) && std::find(removed_numbers_.begin(), removed_numbers_.end(), number) !=
                                removed_numbers_.end();
  }

  // A member's personal chain ends at its last counted message; links and
  // member fields that name an unfinished message are set back.
  void RepairRecipientChains() {
    std::vector<uint8_t> rec(std::max<size_t>(b_.Mbr.RecordSize, kMemberRecordSize), 0);
    for (int32_t q : members_) {
      ReadRecord(b_.Mbr, q, rec);
      MemberRecord m = DecodeMemberRecord(rec);
      const bool names_unfinished = (m.FirstPersonal != 0 && Unfinished(m.FirstPersonal)) ||
                                    (m.LastPersonal != 0 && Unfinished(m.LastPersonal));
      int32_t prev = 0;
      int32_t number = m.FirstPersonal;
      std::vector<bool> seen(static_cast<size_t>(n_) + 1, false);
      while (number != 0 && Kept(number)) {
        const int32_t r = KeptRecordOf(number);
        if (seen[static_cast<size_t>(r)]) break;
        seen[static_cast<size_t>(r)] = true;
        prev = r;
        number = all_[static_cast<size_t>(r)].RecipientNext;
      }
      const bool chain_runs_on = number != 0 && Unfinished(number);
      if (!names_unfinished && !chain_runs_on) continue;
      if (prev != 0 && chain_runs_on) {
        MessageHeader& p = all_[static_cast<size_t>(prev)];
        p.RecipientNext = 0;
        p.RecipientNextRecord = 0;
        WriteHeader(prev);
      }
      const int32_t last = prev != 0 ? all_[static_cast<size_t>(prev)].Number : 0;
      if (m.LastPersonal != last || (last == 0 && m.FirstPersonal != 0)) {
        m.LastPersonal = last;
        if (last == 0) m.FirstPersonal = 0;
        EncodeMemberRecord(m, rec);
        WriteRecord(b_.Mbr, q, rec);
      }
      Act(b_.Mbr, "member " + m.Name + " (record " + Num(q) +
                      "): personal chain set back to end at message " + Num(last));
    }
  }

  // A save cut off while it linked a reply into its thread leaves links of
  // other messages to a reply that was removed, or a kept reply that not
  // every message of its thread knows yet. Such threads are rebuilt from
  // their ReplyTo fields (thread_check.h).
  void RepairThreads() {
    for (int32_t r : RebuildBrokenThreads(all_, keep_)) {
      WriteHeader(r);
      Act(b_.Hdr, "message " + Num(all_[static_cast<size_t>(r)].Number) + " (record " + Num(r) +
                      "): thread links rebuilt");
    }
  }

  void MarkReferencedBlocks() {
    blocks_.assign(static_cast<size_t>(RecordCount(b_.Msg)) + 1, false);
    std::vector<int32_t> chain;
    for (int32_t r = 1; r <= n_; ++r) {
      if (!keep_[static_cast<size_t>(r)]) continue;
      // A kept message whose chain is damaged keeps every block it
      // reaches: the repair leaves such damage alone.
      const MessageHeader& h = all_[static_cast<size_t>(r)];
      const int32_t m = RecordCount(b_.Msg);
      std::array<uint8_t, kTextBlockSize> buf{};
      for (int32_t blk = h.FirstBlock, steps = 0; blk >= 1 && blk <= m && steps < m; ++steps) {
        if (blocks_[static_cast<size_t>(blk)]) break;
        blocks_[static_cast<size_t>(blk)] = true;
        ReadRecord(b_.Msg, blk, buf);
        blk = DecodeTextBlock(buf).Next;
      }
    }
  }

  // ---- free lists ---------------------------------------------------------

  // Puts record r at the head of f's free list: its prefix first, so that a
  // stop between the two writes leaves a leaked free record, never a list
  // that runs into a record in use.
  void PushFree(SharedFile& f, int32_t r) {
    ReadFileHeader(f);
    FileHeader fh = f.Header();
    Prefix p{};
    ReadPrefix(f, r, p);
    p[0] = kRecordStatusFree;
    PutI32(p, kPrefixNextFreeOffset, fh.FreeHead);
    WritePrefix(f, r, p);
    fh.FreeHead = r;
    f.SetHeader(fh);
    WriteFileHeader(f);
  }

  // `referenced`: the records the repaired base uses. The list is cut where
  // it leaves the file, loops or runs into a used record; a record on it
  // marked taken is marked free again; then every record neither used nor
  // on the list (leaked or orphaned) is put on it.
  void RepairFreeList(SharedFile& f, const std::vector<bool>& referenced, const char* what) {
    const int32_t n = RecordCount(f);
    auto used = [&](int32_t r) {
      return static_cast<size_t>(r) < referenced.size() && referenced[static_cast<size_t>(r)];
    };
    std::vector<bool> on(static_cast<size_t>(n) + 1, false);
    ReadFileHeader(f);
    int32_t prev = 0;
    int32_t cur = f.Header().FreeHead;
    while (cur != 0) {
      if (cur < 1 || cur > n || on[static_cast<size_t>(cur)] || used(cur)) {
        if (prev == 0) {
          FileHeader fh = f.Header();
          fh.FreeHead = 0;
          f.SetHeader(fh);
          WriteFileHeader(f);
        } else {
          Prefix p{};
          ReadPrefix(f, prev, p);
          PutI32(p, kPrefixNextFreeOffset, 0);
          WritePrefix(f, prev, p);
        }
        Act(f, "free list cut before record " + Num(cur));
        break;
      }
      on[static_cast<size_t>(cur)] = true;
      Prefix p{};
      ReadPrefix(f, cur, p);
      if (p[0] != kRecordStatusFree) {
        p[0] = kRecordStatusFree;
        WritePrefix(f, cur, p);
        Act(f, std::string(what) + " " + Num(cur) + " on the free list marked free again");
      }
      prev = cur;
      cur = GetI32(p, kPrefixNextFreeOffset);
    }
    for (int32_t r = n; r >= 1; --r) {
      if (on[static_cast<size_t>(r)] || used(r)) continue;
      Prefix p{};
      ReadPrefix(f, r, p);
      const bool leaked = p[0] == kRecordStatusFree;
      PushFree(f, r);
      Act(f, std::string(leaked ? "leaked free " : "orphaned ") + what + " " + Num(r) +
                 " returned to the free list");
    }
  }

  MessageBase& b_;
  RepairResult& out_;
  std::vector<bool> hdr_list_, msg_list_, mbr_list_;
  std::vector<bool> tree_nodes_;
  std::vector<int32_t> members_;
  int32_t n_ = 0;
  std::vector<MessageHeader> all_;
  std::vector<bool> holds_;
  std::multimap<int32_t, int32_t> by_number_;  // number -> records holding it
  std::vector<bool> accounted_;
  std::vector<bool> keep_;
  std::vector<int32_t> removed_numbers_;
  int32_t last_record_ = 0;
  std::vector<bool> blocks_;
};

}  // namespace

RepairResult RepairOpenMessageBase() {
  RepairResult out;
  MessageBase& b = Base();
  if (!b.Hdr.Open || !b.Msg.Open || !b.Mbr.Open) return out;
  const BaseLock lock(b, BaseLockFiles::kAll);
  if (!lock.held()) return out;
  Repairer(b, out).Run();
  out.Done = true;
  return out;
}

RepairResult RepairMessageBaseAt(std::string_view directory, std::string_view name) {
  RepairResult out;
  if (OpenMessageBaseAt(directory, name, kBasePartAll)) out = RepairOpenMessageBase();
  CloseMessageBase();
  return out;
}

}  // namespace owlgate
