// Hostile and damaged input through the door's real entry points: the
// fuzz targets' seed and regression inputs replayed (so a regression shows
// without clang), and four inputs built to exhaust memory or time, each of
// which must end cleanly within fixed bounds.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_util.h"

// The fuzz targets' entry points, without their libFuzzer main.
#define OWLGATE_FUZZ_REPLAY
#include "../../fuzz/ansi_fuzz.cpp"
#include "../../fuzz/bluewave_upi_fuzz.cpp"
#include "../../fuzz/bluewave_upl_fuzz.cpp"
#include "../../fuzz/command_template_fuzz.cpp"
#include "../../fuzz/door_config_fuzz.cpp"
#include "../../fuzz/expand_line_fuzz.cpp"
#include "../../fuzz/member_tree_fuzz.cpp"
#include "../../fuzz/message_base_fuzz.cpp"
#include "../../fuzz/offline_text_fuzz.cpp"
#include "../../fuzz/pdq_fuzz.cpp"
#include "../../fuzz/qwk_reply_fuzz.cpp"
#include "../../fuzz/system_config_fuzz.cpp"
#include "../../fuzz/user_settings_fuzz.cpp"
#include "download/bbs_mail_store.h"
#include "download/download_cycle.h"
#include "download/packet_progress.h"
#include "download/qwk_writer.h"
#include "download/scan.h"
#include "msgbase/message_index.h"
#include "packet/bluewave_reply_records.h"
#include "upload/bluewave_import.h"
#include "upload/offline_config.h"
#include "upload/offline_config_file.h"
#include "upload/qwk_import.h"
#include "upload/reply_import.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

namespace fs = std::filesystem;
using fuzz::SampleBbs;

// ---------------------------------------------------------------------------
// Replay of the committed fuzz inputs.

struct Target {
  const char* Name;
  void (*Run)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"ansi", fuzz::ansi::Run},
    {"bluewave_upi", fuzz::bluewave_upi::Run},
    {"bluewave_upl", fuzz::bluewave_upl::Run},
    {"command_template", fuzz::command_template::Run},
    {"door_config", fuzz::door_config::Run},
    {"expand_line", fuzz::expand_line::Run},
    {"member_tree", fuzz::member_tree::Run},
    {"message_base", fuzz::message_base::Run},
    {"offline_text", fuzz::offline_text::Run},
    {"pdq", fuzz::pdq::Run},
    {"qwk_reply", fuzz::qwk_reply::Run},
    {"system_config", fuzz::system_config::Run},
    {"user_settings", fuzz::user_settings::Run},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.Name; }

std::vector<fs::path> InputsOf(const std::string& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs every input in a child (a hang or a crash ends only the child, and
// the scratch directory the targets make the current one stays there).
void ExpectCleanReplay(const Target& t, const std::vector<fs::path>& inputs,
                       double time_limit_seconds) {
  ASSERT_FALSE(inputs.empty()) << "no inputs for " << t.Name;
  const testing::ChildOutcome out = testing::RunInChild(
      [&] {
        for (const fs::path& p : inputs) {
          std::fprintf(stderr, "input %s\n", p.c_str());
          const std::string bytes = testing::ReadFileBytes(p.string());
          t.Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
        std::fprintf(stderr, "all inputs done\n");
        fuzz::RemoveHome();  // the child ends without exit handlers
        return 0;
      },
      time_limit_seconds);
  const std::string tail = out.Err.size() > 3000 ? out.Err.substr(out.Err.size() - 3000) : out.Err;
  EXPECT_FALSE(out.TimedOut) << t.Name << " hung:\n" << tail;
  EXPECT_TRUE(out.Exited && out.ExitCode == 0) << t.Name << " failed:\n" << tail;
  EXPECT_NE(out.Err.find("all inputs done"), std::string::npos) << tail;
}

// The replays run one after another in children of one process: a child
// ending must not take the scratch directory its parent made (and the next
// child uses) with it.
TEST(FuzzHomeTest, OnlyTheProcessThatMadeTheHomeRemovesIt) {
  const std::string home = fuzz::Home();
  const testing::ChildOutcome out = testing::RunInChild([] {
    fuzz::RemoveHome();
    return 0;
  });
  ASSERT_TRUE(out.Exited && out.ExitCode == 0) << out.Err;
  EXPECT_TRUE(fs::is_directory(home));
}

class FuzzReplayTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplayTest, SeedsAndFoundInputsRunClean) {
  const std::string corpus = std::string(OWLGATE_SOURCE_DIR) + "/tests/fuzz_corpus/";
  std::vector<fs::path> inputs = InputsOf(corpus + GetParam().Name);
  for (const fs::path& p : InputsOf(corpus + "regressions/" + GetParam().Name)) inputs.push_back(p);
  ExpectCleanReplay(GetParam(), inputs, 120);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Inputs built to exhaust memory or time.

int64_t PeakRssKb() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    bbs_ = &SampleBbs::Get();
    bbs_->Restore();
    start_ = std::chrono::steady_clock::now();
    rss_before_kb_ = PeakRssKb();
  }
  void TearDown() override { fs::current_path(saved_cwd_); }
  // Time since SetUp, and growth of the process's peak memory.
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  int64_t PeakGrowthMb() const { return (PeakRssKb() - rss_before_kb_) / 1024; }

  int32_t MessageCount(const char* board) {
    MessageBase base;
    EXPECT_TRUE(OpenMessageBaseAt(base, "MSGS/", board, kBasePartAll));
    const int32_t n = base.Header.Count;
    CloseMessageBase(base);
    return n;
  }
  bool IsMember(const char* board) {
    SharedFile mbr(std::string("MSGS/") + board + ".MBR");
    EXPECT_TRUE(OpenShared(mbr));
    MemberRecord m;
    const bool found = FindMember(mbr, SampleBbs::kCaller, m) > 0;
    CloseShared(mbr);
    return found;
  }
  // Opens a Blue Wave index as the unpack step leaves it.
  void OpenIndex(const std::string& path, ReplyIndexKind kind, int64_t first_record) {
    ASSERT_EQ(index_.File.Open(path), 0);
    ASSERT_EQ(index_.File.Size(index_.Size), 0);
    ASSERT_EQ(index_.File.Seek(first_record), 0);
    index_.Kind = kind;
  }

  SampleBbs* bbs_ = nullptr;
  ReplyIndexFile index_;  // as an unpack step opened it
  fs::path saved_cwd_;
  std::chrono::steady_clock::time_point start_;
  int64_t rss_before_kb_ = 0;
};

std::string QwkReply(int conference, const std::string& count, const std::string& text) {
  std::string h(128, ' ');
  h.replace(21, 3, "ALL");
  h.replace(46, 10, "ANN READER");
  h.replace(71, 5, "Hello");
  h.replace(116, count.size(), count);
  h[123] = static_cast<char>(conference);
  std::string body = text + "\xE3";
  body.resize((body.size() + 127) / 128 * 128, ' ');
  return h + body;
}

TEST_F(HostileInputTest, QwkReplyClaimingNineHundredThousandBlocksEndsTheImport) {
  const std::string good = QwkReply(1, "2", "A sound reply.");
  const std::string liar = QwkReply(2, "999999", std::string(200, 'x'));
  const std::string path = bbs_->WorkPath("MYBBS.MSG");
  fuzz::WriteFile(path, std::string(128, ' ') + good + liar);
  OpenIndex(path, ReplyIndexKind::kQwkMessages, 128);
  EXPECT_EQ(fuzz::RunInput([this] {
              ImportSummary summary;
              ReplyImport import(kPacketQwk, index_, CallerTable(), CallerUser(), summary);
              ImportQwkReplies(import);
            }),
            -1);
  CloseQwkReply(index_);
  EXPECT_EQ(MessageCount("GENERAL"), 4);  // the reply before it stays posted
  EXPECT_EQ(MessageCount("TECH"), 3);     // the damaged one is not posted
  EXPECT_LT(Seconds(), 5);
  EXPECT_LT(PeakGrowthMb(), 32);
}

TEST_F(HostileInputTest, UplHeaderClaimingTwoByteRecordsReadsWholeRecords) {
  UplHeader h;
  h.UplHeaderLen = 256;
  h.UplRecLen = 2;  // below the format's minimum: taken as 320
  std::vector<uint8_t> file(kUplHeaderSize);
  EncodeUplHeader(h, file);
  for (const char* tag : {"GENERAL", "TECH"}) {
    UplRecord r;
    r.From = SampleBbs::kCaller;
    r.To = "All";
    r.Subj = "Two-byte records";
    r.UnixDate = 1766400000;
    r.FileName = "R.TXT";
    r.EchoTag = tag;
    std::vector<uint8_t> rec(kUplRecordSize);
    EncodeUplRecord(r, rec);
    file.insert(file.end(), rec.begin(), rec.end());
  }
  const std::string path = bbs_->WorkPath("MYBBS.UPL");
  fuzz::WriteFile(path, std::string(file.begin(), file.end()));
  fuzz::WriteFile(bbs_->WorkPath("R.TXT"), "Read as whole records.\r\n");
  index_.Upl = h;
  OpenIndex(path, ReplyIndexKind::kUpl, static_cast<int64_t>(h.RecordsOffset()));
  EXPECT_EQ(fuzz::RunInput([this] {
              ImportSummary summary;
              ReplyImport import(kPacketBlueWave, index_, CallerTable(), CallerUser(), summary);
              ImportBlueWaveReplies(import);
            }),
            -1);
  CloseBlueWaveReply(index_);
  EXPECT_EQ(MessageCount("GENERAL"), 4);
  EXPECT_EQ(MessageCount("TECH"), 4);
  EXPECT_LT(Seconds(), 5);
  EXPECT_LT(PeakGrowthMb(), 32);
}

TEST_F(HostileInputTest, HundredMegabytePdqIsReadInBoundedMemory) {
  std::string pdq(kPdqHeaderSize, '\0');
  pdq[kPdqFlagsOffset] = static_cast<char>(kPdqFlagAreaChanges);
  std::string tag("TECH");
  tag.resize(kPdqTagSize, '\0');
  std::string tags;
  tags.reserve(1 << 20);
  while (tags.size() + kPdqTagSize <= (1 << 20)) tags += tag;
  {
    std::ofstream out(bbs_->WorkPath("MYBBS.PDQ"), std::ios::binary);
    out.write(pdq.data(), static_cast<std::streamsize>(pdq.size()));
    for (int mb = 0; mb < 100; ++mb)
      out.write(tags.data(), static_cast<std::streamsize>(tags.size()));
  }
  ASSERT_GE(fs::file_size(bbs_->WorkPath("MYBBS.PDQ")), 100u << 20);
  tags = std::string();
  start_ = std::chrono::steady_clock::now();
  rss_before_kb_ = PeakRssKb();
  EXPECT_EQ(fuzz::RunInput([] { ApplyOfflineConfig(CallerTable(), CallerUser()); }), -1);
  EXPECT_FALSE(IsMember("GENERAL"));  // not in the list: left
  EXPECT_TRUE(IsMember("TECH"));
  EXPECT_FALSE(IsMember("SYSOP"));
  EXPECT_LT(Seconds(), 30);
  EXPECT_LT(PeakGrowthMb(), 32);
  fs::remove(bbs_->WorkPath("MYBBS.PDQ"));
}

TEST_F(HostileInputTest, LoopingHashChainEndsLookupsScanAndPackets) {
  // Slot 1 (message 1) points at record 3 (message 3), whose link goes to
  // record 2 (message 2), whose link goes back to record 3: a search for
  // message 1 walks 3, 2, 3, 2... as every key there is greater.
  std::string edits;
  auto put = [&](uint32_t offset, int32_t value) {
    edits += std::string("\x00\x00", 2);
    for (int i = 0; i < 4; ++i) edits += static_cast<char>((offset >> (8 * i)) & 0xFF);
    edits += '\x04';
    for (int i = 0; i < 4; ++i)
      edits += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  };
  const uint32_t rec2 = 8332 + 256, rec3 = 8332 + 2 * 256;
  put(140 + 4 * 1, 3);
  put(rec3 + 9, 2);
  put(rec2 + 9, 3);
  fuzz::message_base::ApplyEdits(*bbs_, reinterpret_cast<const uint8_t*>(edits.data()),
                                 edits.size());
  MessageBase base;
  ASSERT_TRUE(OpenMessageBaseAt(base, "MSGS/", "GENERAL", kBasePartAll));
  MessageHeader h;
  EXPECT_EQ(FindMessageHeader(base, HeaderKey::kNumber, 1, h), 0);
  EXPECT_EQ(FindMessageHeader(base, HeaderKey::kNumber, 2, h), 2);
  CloseMessageBase(base);

  const std::unique_ptr<MailStore> store = MakeBbsMailStore(CallerUser());
  DownloadCycle cycle(kPacketQwk, Settings(), CallerTable(), *store, Config().WorkDir);
  EXPECT_EQ(fuzz::RunInput([&cycle] { ScanNewMail(cycle); }), -1);
  EXPECT_EQ(CallerTable().Entry(1).NewCount, 2);  // messages 2 and 3 after lastread 1
  EXPECT_EQ(fuzz::RunInput([&cycle] {
              StartProgress(cycle.Table);
              WriteQwkPacket(cycle);
            }),
            -1);
  EXPECT_GT(fs::file_size(bbs_->WorkPath("MESSAGES.DAT")), 128u);
  EXPECT_LT(Seconds(), 5);
  EXPECT_LT(PeakGrowthMb(), 32);
}

TEST_F(HostileInputTest, MemberFileWhoseRecordsWouldOverlapItsTreeHeaderDoesNotOpen) {
  // A join into such a file would write its record over the tree's root
  // and count. Record size 128 as the door wants; only the data offset is
  // wrong (12: right after the FileHeader, where the TreeHeader lives).
  ASSERT_EQ(CreateMemberFile("TREE.MBR"), 0);
  MessageBase base;
  ASSERT_TRUE(OpenMessageBaseAt(base, "", "TREE", kBasePartMembers));
  CloseMessageBase(base);
  std::string file = fuzz::ReadFile("TREE.MBR");
  ASSERT_GE(file.size(), 8u);
  file[kFileHeaderDataOffsetOffset] = 12;
  fuzz::WriteFile("TREE.MBR", file);
  EXPECT_FALSE(OpenMessageBaseAt(base, "", "TREE", kBasePartMembers));
  CloseMessageBase(base);
}

}  // namespace
}  // namespace owlgate
