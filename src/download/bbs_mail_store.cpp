// The download cycle's view of the BBS files: the subboard directory, the
// message base of each subboard opened (held by its MailBase) and the
// caller's member record in it.
#include "download/bbs_mail_store.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "bbsdata/members.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/user_file.h"
#include "common/bytes.h"
#include "download/mail_store.h"
#include "msgbase/base_chain.h"
#include "msgbase/date_key_index.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_text.h"
#include "sharedfile/shared_file.h"

namespace owlgate {
namespace {

// What a walk of a base's chain established, kept from the scan for the
// packet writers of the same download: whether the chain may stand in for
// the lookups over a range, and where in the chain that range begins. It
// holds while the base is as it was then; the BaseHeader (which every post
// and deletion changes), the header record count and hash table A tell.
struct WalkPlan {
  int32_t After = 0;
  int32_t Last = 0;
  bool Wide = false;
  bool Sound = false;
  int32_t StartRecord = 0;
  std::array<uint8_t, kBaseHeaderSize> BaseHeader{};
  int32_t Records = 0;
  uint64_t Table = 0;  // FNV-1a of hash table A
};

using WalkPlans = std::map<std::string, WalkPlan, std::less<>>;

void CopyHeader(const MessageHeader& from, MailHeader& out) {
  out.Number = from.Number;
  out.DateKey = static_cast<uint32_t>(from.DateKey);
  out.ReplyToKey = static_cast<uint32_t>(from.ReplyTo);
  out.ThreadNextKey = static_cast<uint32_t>(from.ThreadNext);
  out.From = from.From;
  out.To = from.To;
  out.Subject = from.Subject;
  out.Hour = from.Hour;
  out.Minute = from.Minute;
  out.Year = from.Year;
  out.Month = from.Month;
  out.Day = from.Day;
}

uint64_t TableDigest(SharedFile& hdr) {
  std::array<uint8_t, kHashSlots * 4> table{};
  ReadBytes(hdr, kHashTableAPosition, table.size(), table.data());
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : table) h = (h ^ b) * 1099511628211ull;
  return h;
}

class BbsMailBase : public MailBase {
 public:
  BbsMailBase(const UserRecord& caller, WalkPlans& plans, int32_t walk_above_from)
      : caller_(caller), plans_(plans), walk_above_from_(walk_above_from) {}

  // Opens the base's files; the caller's member record is then looked up
  // in its .MBR.
  bool OpenFiles(std::string_view name, int parts) { return OpenMessageBase(base_, name, parts); }

  int32_t MessageCount() const override { return base_.Header.Count; }
  int32_t LastNumber() const override { return base_.Header.LastNumber; }
  uint16_t Zone() const override { return base_.Header.NetZone; }
  uint16_t Net() const override { return base_.Header.NetNet; }
  uint16_t Node() const override { return base_.Header.NetNode; }

  bool FindCaller(int32_t& lastread) override {
    membership_ = FindCallerMembership(base_.Mbr, caller_.Name);
    if (membership_.Number == 0) return false;
    lastread = membership_.Record.LastRead;
    return true;
  }

  bool FindHeader(int32_t n, MailHeader& out) override {
    if (FindMessageHeader(base_, HeaderKey::kNumber, n, header_) == 0) return false;
    CopyHeader(header_, out);
    return true;
  }

  bool FindHeaderByKey(uint32_t date_key, MailHeader& out) override {
    // A header of its own (found_): header_ keeps the message whose text
    // is read.
    Bytes record;
    if (!LookUpKey(static_cast<int32_t>(date_key), record)) return false;
    if (!record.empty()) DecodeMessageHeader(record, found_);
    CopyHeader(found_, out);
    return true;
  }

  bool FindLinksByKey(uint32_t date_key, int32_t& number, uint32_t& reply_to_key) override {
    Bytes record;
    if (!LookUpKey(static_cast<int32_t>(date_key), record)) return false;
    if (record.empty()) {
      number = found_.Number;
      reply_to_key = static_cast<uint32_t>(found_.ReplyTo);
    } else {
      number = GetI32(record, kNumberOffset);
      reply_to_key = static_cast<uint32_t>(GetI32(record, kReplyToOffset));
    }
    return true;
  }

  bool NumbersInRange(int32_t after, int32_t last, std::vector<int32_t>& numbers) override {
    SharedFile& hdr = base_.Hdr;
    const int32_t records = RecordCount(hdr);
    if (int64_t{last} - after <= records) return false;
    numbers.clear();
    // Status byte and message number are the first 5 bytes of a header.
    std::array<uint8_t, kRecordPrefixSize> prefix{};
    for (int32_t r = 1; r <= records; ++r) {
      ReadPrefix(hdr, r, prefix);
      if (prefix[0] == kRecordStatusFree) continue;
      const int32_t n = GetI32(prefix, 1);
      if (n > after && n <= last) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return true;
  }

  // The scan walks the whole chain, proving it agrees with the lookups
  // while it counts (VerifyBaseChain), and leaves the plan; a writer that
  // finds the plan still holding follows the chain from its start, and
  // otherwise proves the chain first itself, without visiting.
  WalkResult WalkNew(int32_t after, int32_t last, bool tentative,
                     const std::function<bool(const MailHeader&)>& visit,
                     int32_t& resume_after) override {
    SharedFile& hdr = base_.Hdr;
    if (!hdr.Open) return WalkResult::kNotWalked;
    if (last <= after) return WalkResult::kDone;  // no number to look up
    if (!hdr_window_) hdr_window_.emplace(hdr);
    RecordWindow& window = *hdr_window_;
    ChainRange range;
    range.After = after;
    range.Last = last;
    // Where the lookups take the numbers from the header records, they
    // skip free ones (NumbersInRange).
    range.FreeBreaks = int64_t{last} - after > window.Records();

    WalkPlan now;
    now.After = after;
    now.Last = last;
    now.Wide = range.FreeBreaks;
    now.BaseHeader = base_.Header.Raw;
    now.Records = window.Records();
    now.Table = TableDigest(hdr);
    const ChainVisit take = [&](int32_t, Bytes record) {
      DecodeMessageHeader(record, header_);
      CopyHeader(header_, mail_);
      return visit(mail_);
    };

    if (tentative) {
      const std::optional<AboveProof> above = ProveAbove(window, range, &take, now);
      if (!above)
        now.Sound = VerifyBaseChain(base_, window, range, &take, now.StartRecord);
      else if (*above == AboveProof::kScattered)  // the visits stand if the whole is sound
        now.Sound = VerifyBaseChain(base_, window, range, nullptr, now.StartRecord);
      plans_[base_.Name] = now;
      return now.Sound ? WalkResult::kDone : WalkResult::kRestart;
    }
    auto it = plans_.find(base_.Name);
    if (it == plans_.end() || !SamePlan(it->second, now)) {
      if (ProveAbove(window, range, nullptr, now) != AboveProof::kSound)
        now.Sound = VerifyBaseChain(base_, window, range, nullptr, now.StartRecord);
      it = plans_.insert_or_assign(base_.Name, now).first;
    }
    if (!it->second.Sound) return WalkResult::kNotWalked;
    int32_t last_visited = after;
    const ChainEnd end = FollowBaseChain(window, it->second.StartRecord, range, take, last_visited);
    if (end != ChainEnd::kBroken) return WalkResult::kDone;
    // Changed since the plan was made: the rest through the lookups.
    plans_.erase(it);
    resume_after = last_visited;
    return WalkResult::kResume;
  }

  void ReadText(std::vector<std::string>& lines) override {
    if (header_.FirstBlock == 0 || !base_.Msg.Open) {
      lines.clear();
      return;
    }
    if (!msg_window_) msg_window_.emplace(base_.Msg);
    ReadMessageLines(*msg_window_, header_.FirstBlock, lines, pending_, spare_lines_);
  }

  void ReadTextBytes(char line_end, std::string& text) override {
    if (header_.FirstBlock == 0 || !base_.Msg.Open) {
      text.clear();
      return;
    }
    if (!msg_window_) msg_window_.emplace(base_.Msg);
    ReadMessageBytes(*msg_window_, header_.FirstBlock, line_end, text, pending_);
  }

  void SetLastRead(int32_t n) override { owlgate::SetLastRead(base_.Mbr, membership_, n); }

 private:
  // MessageHeader offsets (message_header.h).
  static constexpr size_t kNumberOffset = 1;
  static constexpr size_t kReplyToOffset = 222;
  // Records per read of key_window_: the headers looked up by DateKey lie
  // mostly near the message being packed, and a small run reads little
  // for those that do not.
  static constexpr int32_t kKeyRunRecords = 16;

  // Finds the header whose DateKey is `key`. Through the snapshot (the
  // chain walked in memory), `record` is then its bytes, read through the
  // walk's window when that holds it (the messages asked for, replied to
  // and next in thread, are mostly near the one being packed) and through
  // a small window of its own otherwise, so that the walk's window stays
  // where the walk is. Where no snapshot is kept, through the file into
  // found_, `record` left empty.
  bool LookUpKey(int32_t key, Bytes& record) {
    SharedFile& hdr = base_.Hdr;
    if (!hdr.Open) return false;
    if (!key_index_built_) {
      key_index_built_ = true;
      key_index_ok_ = key_index_.Build(hdr);
    }
    if (!key_index_ok_) return FindMessageHeader(base_, HeaderKey::kDateKey, key, found_) != 0;
    const int32_t r = key_index_.Find(key);
    if (r == 0) return false;
    if (hdr_window_ && hdr_window_->Buffered(r)) {
      record = hdr_window_->Get(r);
      return true;
    }
    if (!key_window_) key_window_.emplace(hdr, kKeyRunRecords);
    if (!key_window_->Holds(r) && key_window_->Refresh() < r) return false;
    record = key_window_->Get(r);
    return true;
  }

  // Records per read of the headers VerifyChainAbove checks below the walk.
  static constexpr int32_t kProbeRunRecords = 32;

  // Where the caller's first new message lies far enough into .HDR, proves
  // the chain from it on alone (VerifyChainAbove, visiting as it goes)
  // instead of the whole chain: the headers below are never read. The plan
  // is then sound, from that message on, when the result is kSound.
  // Nothing (no visit made) where that walk is not taken.
  std::optional<AboveProof> ProveAbove(RecordWindow& window, const ChainRange& range,
                                       const ChainVisit* visit, WalkPlan& plan) {
    if (range.FreeBreaks || range.After < 0) return std::nullopt;
    MessageHeader first;
    const int32_t start = FindMessageHeader(base_, HeaderKey::kNumber, range.After + 1, first);
    if (start == 0 || start <= walk_above_from_) return std::nullopt;
    RecordWindow probe(base_.Hdr, kProbeRunRecords);
    const AboveProof proof = VerifyChainAbove(base_, window, probe, range, start, visit);
    plan.StartRecord = start;
    plan.Sound = proof == AboveProof::kSound;
    return proof;
  }

  static bool SamePlan(const WalkPlan& a, const WalkPlan& b) {
    return a.After == b.After && a.Last == b.Last && a.Wide == b.Wide &&
           a.BaseHeader == b.BaseHeader && a.Records == b.Records && a.Table == b.Table;
  }

  const UserRecord& caller_;
  MessageBase base_;
  // The caller's record in base_.Mbr, from the last FindCaller.
  CallerMembership membership_;
  WalkPlans& plans_;
  const int32_t walk_above_from_;
  MessageHeader header_;
  MessageHeader found_;  // the last header found by DateKey
  MailHeader mail_;
  // Made at the first walk or text read: each takes its file's record count
  // once for the whole walk.
  std::optional<RecordWindow> hdr_window_;
  std::optional<RecordWindow> msg_window_;
  std::optional<RecordWindow> key_window_;  // headers found by DateKey
  DateKeyIndex key_index_;  // made at the first lookup by DateKey
  bool key_index_built_ = false;
  bool key_index_ok_ = false;
  std::string pending_;
  std::vector<std::string> spare_lines_;
};

class BbsMailStore : public MailStore {
 public:
  BbsMailStore(const UserRecord& caller, int32_t walk_above_from)
      : caller_(caller), walk_above_from_(walk_above_from) {}

  // A new scan begins: what the last one found about the bases is dropped.
  void LoadSubboards() override {
    plans_.clear();
    LoadSubboardList();
  }

  bool FindSubboardExact(std::string_view name, SubboardFacts& facts) override {
    const SubboardEntry* entry = FindExactSubboard(name);
    if (entry == nullptr) return false;
    const AccessRights rights = caller_.Rights();
    facts.Description = entry->Description;
    facts.CanRead = CanAccessSubboard(entry, rights);
    facts.CanPost = CanPostSubboard(entry, rights);
    return true;
  }

  std::unique_ptr<MailBase> Open(std::string_view name, bool with_text) override {
    const int parts = kBasePartHeaders | kBasePartMembers | (with_text ? kBasePartText : 0);
    auto base = std::make_unique<BbsMailBase>(caller_, plans_, walk_above_from_);
    if (!base->OpenFiles(name, parts)) return nullptr;
    return base;
  }

  std::string CallerName() override { return caller_.Name; }

 private:
  const UserRecord& caller_;
  WalkPlans plans_;
  const int32_t walk_above_from_;
};

}  // namespace

std::unique_ptr<MailStore> MakeBbsMailStore(const UserRecord& caller, int32_t walk_above_from) {
  return std::make_unique<BbsMailStore>(caller, walk_above_from);
}

}  // namespace owlgate
