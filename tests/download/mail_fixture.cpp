#include "download/mail_fixture.h"

#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/download.h"
#include "download/packet_state.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "terminal/output.h"

namespace owlgate::testing {
namespace {

class FakeMailBase : public MailBase {
 public:
  FakeMailBase(FakeBase& base, const std::string& caller) : base_(base), caller_(caller) {}
  int32_t MessageCount() const override { return static_cast<int32_t>(base_.messages.size()); }
  int32_t LastNumber() const override { return base_.Last(); }
  uint16_t Zone() const override { return base_.zone; }
  uint16_t Net() const override { return base_.net; }
  uint16_t Node() const override { return base_.node; }
  bool FindCaller(int32_t& lastread) override {
    if (!base_.member) return false;
    lastread = base_.lastread;
    return true;
  }
  bool FindHeader(int32_t n, MailHeader& header) override {
    auto it = base_.messages.find(n);
    if (it == base_.messages.end()) return false;
    found_ = &it->second;
    header = it->second.header;
    return true;
  }
  bool FindHeaderByKey(uint32_t date_key, MailHeader& header) override {
    for (const auto& [n, m] : base_.messages) {
      if (m.header.DateKey != date_key) continue;
      header = m.header;
      return true;
    }
    return false;
  }
  void ReadText(std::vector<std::string>& lines) override {
    lines = found_ != nullptr ? found_->lines : std::vector<std::string>{};
  }
  void SetLastRead(int32_t n) override {
    if (!base_.member || base_.lastread == n) return;
    base_.lastread = n;
    ++base_.lastread_writes;
  }

 private:
  FakeBase& base_;
  std::string caller_;
  const FakeMessage* found_ = nullptr;
};

class FakeMailStore : public MailStore {
 public:
  explicit FakeMailStore(FakeBbs& bbs) : bbs_(bbs) {}
  void LoadSubboards() override { ++bbs_.directory_loads; }
  bool FindSubboardExact(std::string_view name, SubboardFacts& facts) override {
    auto it = bbs_.bases.find(std::string(name));
    if (it == bbs_.bases.end() || !it->second.in_directory) return false;
    facts.Description = it->second.description;
    facts.CanRead = it->second.can_read;
    facts.CanPost = it->second.can_post;
    return true;
  }
  std::unique_ptr<MailBase> Open(std::string_view name, bool) override {
    auto it = bbs_.bases.find(std::string(name));
    if (it == bbs_.bases.end() || !it->second.openable) return nullptr;
    ++it->second.opens;
    return std::make_unique<FakeMailBase>(it->second, bbs_.caller);
  }
  std::string CallerName() override { return bbs_.caller; }

 private:
  FakeBbs& bbs_;
};

}  // namespace

FakeMessage& FakeBase::Add(int32_t n, const std::string& from, const std::string& to,
                           std::vector<std::string> lines) {
  FakeMessage& m = messages[n];
  m.header.Number = n;
  m.header.DateKey = static_cast<uint32_t>(100000 + n);
  m.header.From = from;
  m.header.To = to;
  m.header.Subject = "Subject " + std::to_string(n);
  m.header.Day = 5;
  m.header.Month = 3;
  m.header.Year = 94;
  m.header.Hour = 9;
  m.header.Minute = 5;
  m.lines = std::move(lines);
  return m;
}

void MailFixture::SetUp() {
  // Every test starts in a fresh door context (tests/support/test_main.cpp).
  saved_store_ = SetStore(std::make_unique<FakeMailStore>(bbs_));
  DoorConfig& config = Config();
  config.WorkDir = work_.path() + "/";
  config.PacketId = "MYBBS";
  config.SysopName = "Sam Sysop";
  config.BbsName = "The Owl's Nest";
  platform::SetConsoleMode(platform::ConsoleMode::kNone);
}

void MailFixture::TearDown() { SetStore(std::move(saved_store_)); }

FakeBase& MailFixture::AddSubboard(const std::string& name, bool with_base) {
  SubboardTableEntry entry;
  entry.Name = name;
  Table().Entries.push_back(entry);
  FakeBase& base = bbs_.bases[name];
  if (!with_base) base.openable = false;
  return base;
}

void MailFixture::Scan() {
  ScanNewMail();
  platform::GetLocalScreen().Clear();
}

std::string MailFixture::ScreenRow(int r) {
  std::string row = platform::GetLocalScreen().RowText(r);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::string MailFixture::ScreenText() {
  std::string text;
  for (int r = 0; r < platform::kScreenRows; ++r) text += ScreenRow(r) + "\n";
  return text;
}

}  // namespace owlgate::testing
