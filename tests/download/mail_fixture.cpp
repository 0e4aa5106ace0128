/*
 * Puts the download code on top of plain data in bbs_. The store looks bases up there by name and
 * hands out objects that keep a reference into the same data, so a test can change a base between
 * steps and afterwards read its pointers and counters back. SetUp makes the store before the first
 * cycle, which is handed a reference to it, and TearDown drops them in the opposite order.
 */
#include "download/mail_fixture.h"

#include "common/door_flags.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "download/scan.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "terminal/output.h"

namespace owlgate::testing {
namespace {

class FakeMailBase : public MailBase {
 public:
  FakeMailBase(FakeBase& base, const std::string& caller) : base_(base), caller_(caller) {}
  int32_t MessageCount() const override { return static_cast<int32_t>(base_.Messages.size()); }
  int32_t LastNumber() const override { return base_.Last(); }
  uint16_t Zone() const override { return base_.Zone; }
  uint16_t Net() const override { return base_.Net; }
  uint16_t Node() const override { return base_.Node; }
  bool FindCaller(int32_t& lastread) override {
    // For a non-member, lastread stays as the caller passed it.
    if (!base_.Member) return false;
    lastread = base_.Lastread;
    return true;
  }
  bool FindHeader(int32_t n, MailHeader& header) override {
    auto it = base_.Messages.find(n);
    if (it == base_.Messages.end()) return false;
    // ReadText takes no number, so it returns the lines of the last message found here. A miss
    // keeps the earlier one, and FindHeaderByKey doesn't touch it.
    found_ = &it->second;
    header = it->second.Header;
    return true;
  }
  bool FindHeaderByKey(uint32_t date_key, MailHeader& header) override {
    // The map runs by ascending number, so of two messages with the same key the lowest number
    // wins.
    for (const auto& [n, m] : base_.Messages) {
      if (m.Header.DateKey != date_key) continue;
      header = m.Header;
      return true;
    }
    return false;
  }
  void ReadText(std::vector<std::string>& lines) override {
    lines = found_ != nullptr ? found_->Lines : std::vector<std::string>{};
  }
  void SetLastRead(int32_t n) override {
    // Setting the value already stored is no write, so LastreadWrites counts real changes only.
    if (!base_.Member || base_.Lastread == n) return;
    base_.Lastread = n;
    ++base_.LastreadWrites;
  }

 private:
  FakeBase& base_;
  std::string caller_;
  const FakeMessage* found_ = nullptr;
};

class FakeMailStore : public MailStore {
 public:
  explicit FakeMailStore(FakeBbs& bbs) : bbs_(bbs) {}
  void LoadSubboards() override { ++bbs_.DirectoryLoads; }
  bool FindSubboardExact(std::string_view name, SubboardFacts& facts) override {
    auto it = bbs_.Bases.find(std::string(name));
    if (it == bbs_.Bases.end() || !it->second.InDirectory) return false;
    facts.Description = it->second.Description;
    facts.CanRead = it->second.CanRead;
    facts.CanPost = it->second.CanPost;
    return true;
  }
  std::unique_ptr<MailBase> Open(std::string_view name, bool) override {
    auto it = bbs_.Bases.find(std::string(name));
    // Openable and InDirectory are independent: a base can be listed and still fail to open, or
    // open without being listed. Opens counts successes only.
    if (it == bbs_.Bases.end() || !it->second.Openable) return nullptr;
    ++it->second.Opens;
    return std::make_unique<FakeMailBase>(it->second, bbs_.Caller);
  }
  std::string CallerName() override { return bbs_.Caller; }

 private:
  FakeBbs& bbs_;
};

}  // namespace

FakeMessage& FakeBase::Add(int32_t n, const std::string& from, const std::string& to,
                           std::vector<std::string> lines) {
  // An existing n is reused: the fields below are overwritten, any others keep their values.
  FakeMessage& m = Messages[n];
  m.Header.Number = n;
  // Keys differ within a base but repeat across bases: message 2 has 100002 in each.
  m.Header.DateKey = static_cast<uint32_t>(100000 + n);
  m.Header.From = from;
  m.Header.To = to;
  m.Header.Subject = "Subject " + std::to_string(n);
  m.Header.Day = 5;
  m.Header.Month = 3;
  m.Header.Year = 94;
  m.Header.Hour = 9;
  m.Header.Minute = 5;
  m.Lines = std::move(lines);
  return m;
}

void MailFixture::SetUp() {
  // Every test starts in a fresh door context (tests/support/test_main.cpp).
  store_ = std::make_unique<FakeMailStore>(bbs_);
  DoorConfig& config = Config();
  config.WorkDir = work_.path() + "/";
  config.PacketId = "MYBBS";
  config.SysopName = "Sam Sysop";
  config.BbsName = "The Owl's Nest";
  platform::SetConsoleMode(platform::ConsoleMode::kNone);
  NewCycle(kPacketBlueWave);
}

void MailFixture::TearDown() {
  cycle_.reset();
  store_.reset();
}

void MailFixture::NewCycle(PacketType type) {
  // The new cycle is built before the assignment destroys the old one.
  cycle_ =
      std::make_unique<DownloadCycle>(type, Settings(), CallerTable(), *store_, Config().WorkDir);
}

FakeBase& MailFixture::AddSubboard(const std::string& name, bool with_base) {
  SubboardTableEntry entry;
  entry.Name = name;
  CallerTable().Entries.push_back(entry);
  // A repeated name adds a second table row that shares one base.
  FakeBase& base = bbs_.Bases[name];
  if (!with_base) base.Openable = false;
  return base;
}

void MailFixture::Scan() {
  ScanNewMail(cycle());
  // Wipes what the scan printed, so screen checks see later output only.
  platform::GetLocalScreen().Clear();
}

std::string MailFixture::ScreenRow(int r) {
  std::string row = platform::GetLocalScreen().RowText(r);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::string MailFixture::ScreenText() {
  std::string text;
  // Blank rows count too, and the last row also ends in a newline.
  for (int r = 0; r < platform::kScreenRows; ++r) text += ScreenRow(r) + "\n";
  return text;
}

}  // namespace owlgate::testing
