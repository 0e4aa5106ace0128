// The download cycle's view of the BBS files: the subboard directory, the
// door's one message base and the caller's member record in it.
#include <algorithm>
#include <array>

#include "bbsdata/members.h"
#include "bbsdata/message_base.h"
#include "bbsdata/subboard_list.h"
#include "bbsdata/shared_file.h"
#include "bbsdata/user_file.h"
#include "common/bytes.h"
#include "download/mail_store.h"

namespace owlgate {
namespace {

void CopyHeader(const MessageHeader& from, MailHeader& out) {
  out.number = from.Number;
  out.date_key = static_cast<uint32_t>(from.DateKey);
  out.reply_to_key = static_cast<uint32_t>(from.ReplyTo);
  out.thread_next_key = static_cast<uint32_t>(from.ThreadNext);
  out.from = from.From;
  out.to = from.To;
  out.subject = from.Subject;
  out.hour = from.Hour;
  out.minute = from.Minute;
  out.year = from.Year;
  out.month = from.Month;
  out.day = from.Day;
}

class BbsMailBase : public MailBase {
 public:
  BbsMailBase() = default;
  ~BbsMailBase() override {
    ClearCurrentMember();
    CloseMessageBase();
  }

  int32_t MessageCount() const override { return Base().header.Count; }
  int32_t LastNumber() const override { return Base().header.LastNumber; }
  uint16_t Zone() const override { return Base().header.NetZone; }
  uint16_t Net() const override { return Base().header.NetNet; }
  uint16_t Node() const override { return Base().header.NetNode; }

  bool FindCaller(int32_t& lastread) override {
    if (FindCurrentMember(CallerUser().Name) == 0) return false;
    lastread = CurrentMember().LastRead;
    return true;
  }

  bool FindHeader(int32_t n, MailHeader& out) override {
    if (FindMessageHeader(kByNumber, n, header_) == 0) return false;
    CopyHeader(header_, out);
    return true;
  }

  bool FindHeaderByKey(uint32_t date_key, MailHeader& out) override {
    // A header of its own: header_ keeps the message whose text is read.
    MessageHeader found;
    if (FindMessageHeader(kByDateKey, static_cast<int32_t>(date_key), found) == 0) return false;
    CopyHeader(found, out);
    return true;
  }

  bool NumbersInRange(int32_t after, int32_t last, std::vector<int32_t>& numbers) override {
    SharedFile& hdr = Base().hdr;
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

  void ReadText(std::vector<std::string>& lines) override {
    lines.clear();
    if (header_.FirstBlock == 0) return;
    ReadMessageText(header_.FirstBlock, list_, /*new_list=*/true);
    lines.assign(list_.begin(), list_.end());
    list_.Clear();
  }

  void SetLastRead(int32_t n) override {
    if (CurrentMemberNumber() != 0) owlgate::SetLastRead(n);
  }

 private:
  MessageHeader header_;
  LineList list_;
};

class BbsMailStore : public MailStore {
 public:
  void LoadSubboards() override { LoadSubboardList(); }

  bool FindSubboardExact(std::string_view name, SubboardFacts& facts) override {
    const SubboardEntry* entry = FindExactSubboard(name);
    if (entry == nullptr) return false;
    const AccessRights rights = CallerUser().Rights();
    facts.description = entry->description;
    facts.can_read = CanAccessSubboard(entry, rights);
    facts.can_post = CanPostSubboard(entry, rights);
    return true;
  }

  std::unique_ptr<MailBase> Open(std::string_view name, bool with_text) override {
    const int parts = kBasePartHeaders | kBasePartMembers | (with_text ? kBasePartText : 0);
    if (!OpenMessageBase(name, parts)) {
      CloseMessageBase();
      return nullptr;
    }
    return std::make_unique<BbsMailBase>();
  }

  std::string CallerName() override { return CallerUser().Name; }
};

std::unique_ptr<MailStore>& StoreSlot() {
  static std::unique_ptr<MailStore> store;
  return store;
}

}  // namespace

MailStore& Store() {
  auto& slot = StoreSlot();
  if (!slot) slot = MakeBbsMailStore();
  return *slot;
}

std::unique_ptr<MailStore> SetStore(std::unique_ptr<MailStore> store) {
  std::unique_ptr<MailStore> old = std::move(StoreSlot());
  StoreSlot() = std::move(store);
  return old;
}

std::unique_ptr<MailStore> MakeBbsMailStore() { return std::make_unique<BbsMailStore>(); }

}  // namespace owlgate
