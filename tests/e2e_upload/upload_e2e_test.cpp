// The real door on a sample BBS receiving reply packets: QWK and Blue Wave
// (.UPI with an offline configuration, .UPL), built here, zipped with the
// real zip, copied in local runs and sent with the real sz in remote runs;
// then owlgate-bbs check and dump show what was posted.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbsdata/members.h"
#include "door/user_settings.h"
#include "packet/bluewave_reply_records.h"
#include "sharedfile/shared_file.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/sample_bbs_home.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr const char* kCaller = "Robin Hale";
constexpr const char* kNow = "OWLGATE_NOW=2026-12-22T10:00:00";
const std::string kEnd = "\xE3";
const std::string kQwkTag = " \xFE  Owlgate v1.00";
const std::string kBlueWaveTag = " \xFE  Owlgate v1.00 ";

std::string Pad(const std::string& s, size_t n) {
  std::string out = s.substr(0, std::min(s.size(), n));
  out.resize(n, ' ');
  return out;
}

std::string UplHeaderBytes() {
  UplHeader h;
  h.ReaderName = "Test reader";
  h.UplHeaderLen = 256;
  h.UplRecLen = 320;
  h.LoginName = kCaller;
  std::vector<uint8_t> b(kUplHeaderSize);
  EncodeUplHeader(h, b);
  return std::string(b.begin(), b.end());
}

std::string Pdq(const std::vector<std::string>& tags) {
  std::string f(678, '\0');
  f[676] = 0x04;  // the area list is a subscription change
  for (std::string t : tags) {
    t.resize(21, '\0');
    f += t;
  }
  return f;
}

class UploadE2eTest : public ::testing::Test, public SampleBbsHome {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeSampleBbs(Bbs.path())); }

  void SetDoorConfig(const std::string& text) {
    ASSERT_TRUE(ConfigureSampleDoor(Bbs.path(), text));
  }

  // Zips `files` into `archive` with the real zip (names stored without
  // directories).
  void Zip(const std::string& archive, const std::map<std::string, std::string>& files) {
    TempDir stage;
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(WriteFileBytes(stage.File(name), bytes));
      paths.push_back(stage.File(name));
    }
    ASSERT_TRUE(ZipFiles(archive, paths));
  }

  DoorRunResult RunLocal(const std::string& keys, std::vector<std::string> args = {}) {
    DoorRunOptions o;
    o.BbsDir = Bbs.path();
    o.Keys = keys;
    o.Args = std::move(args);
    o.Env = {kNow};
    return RunDoor(o);
  }

  // A remote session that uploads `packet` with the real sz when the door
  // asks for it, then quits.
  DoorRunResult RunRemoteUpload(const std::string& packet, ChildOutcome& sz,
                                std::vector<std::string> args = {}) {
    MakeCallerRemote();
    DoorRunOptions o;
    o.BbsDir = Bbs.path();
    o.Env = {kNow};
    o.Args = std::move(args);
    o.Remote = true;
    o.LineKeys = "U";
    o.Caller = [&](int fd) {
      ReadUntil(fd, "abort...");
      sz = SendWithSz(fd, packet);
      // Only once the summary asks: a key sent earlier could still be read
      // by the door's rz as the end of the transfer.
      ReadUntil(fd, "Press any key...", 10000);
      SendAll(fd, " ");
      ReadUntil(fd, "Command:");
      SendAll(fd, "Q");
    };
    return RunDoor(o);
  }

  void ExpectCheckPasses() { ExpectSampleCheckClean(Bbs.path()); }

  // Every message of a subboard, as owlgate-bbs dump prints it.
  std::vector<DumpedMessage> Dump(const std::string& subboard) {
    return ParseSubboardDump(DumpSampleSubboard(Bbs.path(), subboard));
  }

  // The messages numbered above `after`.
  std::vector<DumpedMessage> NewMessages(const std::string& subboard, int after) {
    std::vector<DumpedMessage> out;
    for (DumpedMessage& d : Dump(subboard))
      if (std::stoi(d.Fields["number"]) > after) out.push_back(std::move(d));
    return out;
  }

  bool IsMember(const std::string& subboard) {
    ScopedChdir cd(Bbs.path());
    SharedFile mbr("MSGS/" + subboard + ".MBR");
    if (!OpenShared(mbr)) return false;
    MemberRecord m;
    const bool found = FindMember(mbr, kCaller, m) > 0;
    CloseShared(mbr);
    return found;
  }

  void Unjoin(const std::string& subboard) {
    ScopedChdir cd(Bbs.path());
    SharedFile mbr("MSGS/" + subboard + ".MBR");
    ASSERT_TRUE(OpenShared(mbr));
    EXPECT_TRUE(UnjoinSubboard(mbr, kCaller));
    CloseShared(mbr);
  }

  // Each of `lines` is a line of the upload summary the door showed.
  static void ExpectSummary(const DoorRunResult& r, const std::vector<std::string>& lines) {
    const size_t at = r.out().find("Upload summary");
    ASSERT_NE(at, std::string::npos) << r.out();
    const std::string screen = r.out().substr(at);
    for (const std::string& line : lines)
      EXPECT_NE(screen.find("   " + line + "\r\n"), std::string::npos) << line << "\n" << screen;
    EXPECT_NE(screen.find("Press any key..."), std::string::npos);
  }

  static void ExpectMessage(const DumpedMessage& d, const std::string& from, const std::string& to,
                            const std::string& subject, const std::vector<int>& ymd,
                            const std::vector<std::string>& lines) {
    EXPECT_EQ(d.Fields.at("from"), from);
    EXPECT_EQ(d.Fields.at("to"), to);
    EXPECT_EQ(d.Fields.at("subject"), subject);
    EXPECT_EQ(std::stoi(d.Fields.at("year")), ymd[0]);
    EXPECT_EQ(std::stoi(d.Fields.at("month")), ymd[1]);
    EXPECT_EQ(std::stoi(d.Fields.at("day")), ymd[2]);
    EXPECT_EQ(std::stoi(d.Fields.at("hour")), 10);
    EXPECT_EQ(std::stoi(d.Fields.at("minute")), 0);
    EXPECT_EQ(d.Fields.at("replyTo"), "0");
    EXPECT_EQ(d.Lines, lines);
  }

  // Sample content: GENERAL 14 messages, TECH 12 (compressed text).
  std::string QwkPacket() {
    std::string msg = Pad("OWLDEMO", 128);
    msg += QwkReplyBlocks(1, "robin hale", "Sam Ito", "Offline at last",
                    "Hello" + kEnd + "World" + kEnd + std::string(100, 'w') + kEnd + "Line\r\n" +
                        kEnd + kEnd + "Bye" + kEnd);
    msg += QwkReplyBlocks(2, "ROBIN HALE", "all", "Tech question", "Does it compress?" + kEnd);
    msg += QwkReplyBlocks(4, "ROBIN HALE", "ALL", "Sysop only", "no access" + kEnd);
    msg += QwkReplyBlocks(5, "ROBIN HALE", "ALL", "Read only", "no posting" + kEnd);
    msg += QwkReplyBlocks(1, "SAM ITO", "ALL", "Forged", "not the caller" + kEnd);
    msg += QwkReplyBlocks(1, "ROBIN HALE", "LEE PARK", "Secret", "just for you" + kEnd, '*');
    msg += QwkReplyBlocks(99, "ROBIN HALE", "ALL", "Nowhere", "no such conference" + kEnd);
    return msg;
  }

  void ExpectQwkRepliesPosted(const DoorRunResult& r) {
    EXPECT_EQ(r.err().find("Dos error"), std::string::npos) << r.err();
    ExpectCheckPasses();
    const auto general = NewMessages("GENERAL", 14);
    ASSERT_EQ(general.size(), 1u) << r.out();
    ExpectMessage(
        general[0], "Robin Hale", "Sam Ito", "Offline at last", {26, 12, 22},
        {"Hello", "World", std::string(74, 'w'), std::string(26, 'w'), "Line", "", "Bye", kQwkTag});
    const auto tech = NewMessages("TECH", 12);
    ASSERT_EQ(tech.size(), 1u);
    ExpectMessage(tech[0], "Robin Hale", "ALL", "Tech question", {26, 12, 22},
                  {"Does it compress?", kQwkTag});
    EXPECT_TRUE(NewMessages("SYSOP", 4).empty());
    EXPECT_TRUE(NewMessages("ANNOUNCE", 5).empty());
    EXPECT_NE(r.out().find("Processing Replies..."), std::string::npos);
    ExpectSummary(r, {"GENERAL   1 posted", "TECH      1 posted", "2 replies posted.",
                      "1 skipped: not from you", "1 skipped: unknown area", "1 skipped: no access",
                      "1 skipped: no posting right", "1 skipped: private (not supported here)"});
    EXPECT_FALSE(PathExists(Bbs.File("OWLDEMO.REP")));
    EXPECT_FALSE(PathExists(Bbs.File("WORK/NODE1/OWLDEMO.MSG")));
    const std::string log = ReadFileBytes(Bbs.File("OWLGATE.LOG"));
    EXPECT_NE(log.find(std::string(28, ' ') + "Uploaded packet.\r\n"), std::string::npos);
    EXPECT_NE(log.find("  Node 1: Posted 2 replies: GENERAL 1, TECH 1.\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("  Node 1: Skipped 5 replies: 1 not from you, 1 unknown area, 1 no access, "
                       "1 no posting right, 1 private (not supported here).\r\n"),
              std::string::npos)
        << log;
  }

};

// The same QWK uploads through the command processor and with SWAP, where
// the receive program and the archiver run through the direct executor.
class QwkUploadE2eTest : public UploadE2eTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::vector<std::string> Args() const {
    return GetParam() ? std::vector<std::string>{"SWAP"} : std::vector<std::string>{};
  }
};

TEST_P(QwkUploadE2eTest, LocalQwkUpload) {
  SetCallerSettings(kPacketQwk);
  Zip(Bbs.File("UPLOAD/OWLDEMO.REP"), {{"OWLDEMO.MSG", QwkPacket()}});
  const DoorRunResult r = RunLocal("U Q", Args());
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  // The prompt and the unpacking line, byte for byte (the sample caller
  // takes ANSI).
  const std::string prompt =
      "\x1B[34;2m" + std::string(64, '\xC4') + "\r\n\x1B[34;1m   Please begin your upload of " +
      "\x1B[36;1mOWLDEMO.REP \x1B[34;1mwith \x1B[36;1mZmodem\x1B[34;1m now.\r\n\x1B[34;2m" +
      std::string(72, '\xC4') + "\r\n\x1B[37;1m\r\n Press Ctrl-X several times to abort...\r\n";
  EXPECT_NE(r.out().find(prompt), std::string::npos) << r.out();
  EXPECT_NE(r.out().find("\x1B[36;1m\r\n\r\nUnCompressing your reply bundle. Please wait... "
                         "[ZIP]\r\n\r\n"),
            std::string::npos);
  ExpectQwkRepliesPosted(r);
}

TEST_P(QwkUploadE2eTest, RemoteQwkUploadWithSz) {
  SetCallerSettings(kPacketQwk);
  TempDir caller_side;
  Zip(caller_side.File("OWLDEMO.REP"), {{"OWLDEMO.MSG", QwkPacket()}});
  ChildOutcome sz;
  const DoorRunResult r = RunRemoteUpload(caller_side.File("OWLDEMO.REP"), sz, Args());
  EXPECT_TRUE(sz.Exited && sz.ExitCode == 0) << sz.Err;
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  ExpectQwkRepliesPosted(r);
}

INSTANTIATE_TEST_SUITE_P(CommandProcessorAndSwap, QwkUploadE2eTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Swap" : "CommandProcessor");
                         });

// A caller's packet cannot put terminal control sequences into a base, nor
// publish what is meant for the sysop or locked with a password; the summary
// the caller sees counts exactly what the base got.
TEST_F(UploadE2eTest, ControlBytesAreDroppedAndNonPublicRepliesHeldBack) {
  SetCallerSettings(kPacketQwk);
  std::string msg = Pad("OWLDEMO", 128);
  msg += QwkReplyBlocks(1, "ROBIN HALE", "\x1B]0;owned\x07SAM\x7F ITO", "Hi\x1B[2J\x1B[31mred\x01\x7F!",
                  "Clean" + kEnd);
  for (const char status : {'~', '`', '%', '^', '!', '#', '$'})
    msg +=
        QwkReplyBlocks(2, "ROBIN HALE", "SYSOP", std::string("Status ") + status, "Held" + kEnd, status);
  TempDir caller_side;
  Zip(caller_side.File("OWLDEMO.REP"), {{"OWLDEMO.MSG", msg}});
  ChildOutcome sz;
  const DoorRunResult r = RunRemoteUpload(caller_side.File("OWLDEMO.REP"), sz);
  EXPECT_TRUE(sz.Exited && sz.ExitCode == 0) << sz.Err;
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();

  ExpectCheckPasses();
  const std::string dump = DumpSampleSubboard(Bbs.path(), "GENERAL");
  for (const char c : dump)
    EXPECT_TRUE(static_cast<uint8_t>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
  EXPECT_EQ(dump.find('\x7F'), std::string::npos);
  const auto general = NewMessages("GENERAL", 14);
  ASSERT_EQ(general.size(), 1u);
  ExpectMessage(general[0], "Robin Hale", "]0;OWNEDSAM ITO", "Hi[2J[31mred!", {26, 12, 22},
                {"Clean", kQwkTag});
  EXPECT_TRUE(NewMessages("TECH", 12).empty());
  ExpectSummary(
      r, {"GENERAL   1 posted", "1 reply posted.", "7 skipped: private (not supported here)"});
}

// One upload posts at most the bound (1000 unless the sysop's
// OWLGATE_MAX_REPLIES says otherwise), says so, and reads no further.
TEST_F(UploadE2eTest, AnUploadPostsAtMostTheBoundAndSaysItStoppedThere) {
  SetCallerSettings(kPacketQwk);
  struct Case {
    std::string Env;  // OWLGATE_MAX_REPLIES, "" = unset
    int Bound;
    std::string Err;  // the operator's warning on standard error
  };
  int posted_before = 14;
  for (const Case& c :
       {Case{"", 1000, ""}, Case{"3", 3, ""},
        Case{"many", 1000, "owlgate: OWLGATE_MAX_REPLIES must be 1 to 1000000; using 1000\n"}}) {
    std::string msg = Pad("OWLDEMO", 128);
    // Each run's texts its own, so no reply repeats one posted before.
    for (int i = 0; i <= c.Bound + 4; ++i)
      msg += QwkReplyBlocks(1, "ROBIN HALE", "ALL", "Reply " + std::to_string(i),
                            "Text" + c.Env + kEnd);
    Zip(Bbs.File("UPLOAD/OWLDEMO.REP"), {{"OWLDEMO.MSG", msg}});
    DoorRunOptions o;
    o.BbsDir = Bbs.path();
    o.Keys = "U Q";
    o.Env = {kNow};
    if (!c.Env.empty()) o.Env.push_back("OWLGATE_MAX_REPLIES=" + c.Env);
    const DoorRunResult r = RunDoor(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    EXPECT_EQ(r.err(), c.Err) << c.Env;
    const auto posted = NewMessages("GENERAL", posted_before);
    ASSERT_EQ(posted.size(), static_cast<size_t>(c.Bound)) << c.Env;
    EXPECT_EQ(posted.back().Fields.at("subject"), "Reply " + std::to_string(c.Bound - 1));
    ExpectSummary(r, {"GENERAL   " + std::to_string(c.Bound) + " posted",
                      std::to_string(c.Bound) + " replies posted.",
                      "Stopped at " + std::to_string(c.Bound) +
                          " posted replies, the most one upload may post;",
                      "the rest of the packet was not read."});
    // Nothing was skipped: the log says so in words, then where it stopped.
    EXPECT_NE(ReadFileBytes(Bbs.File("OWLGATE.LOG"))
                  .find("  Node 1: No replies were skipped; stopped at the limit of " +
                        std::to_string(c.Bound) + ".\r\n"),
              std::string::npos)
        << c.Env;
    posted_before += c.Bound;
  }
  ExpectCheckPasses();
}

TEST_F(UploadE2eTest, LocalBlueWaveUploadWithOfflineConfig) {
  SetCallerSettings(kPacketBlueWave);
  UpiRecord general;
  general.From = "Robin Hale";
  general.To = "Sam Ito";
  general.Subject = "Blue Wave reply with a subject longer than forty characters";
  general.UnixDate = 1766361600u;  // 2025-12-22 00:00
  general.FileName = "REPLY1.TXT";
  general.AreaTag = "GENERAL";
  UpiRecord tech = general;
  tech.Subject = "Old date";
  tech.UnixDate = 1041379200u;  // 2003-01-01
  tech.FileName = "REPLY2.TXT";
  tech.AreaTag = "TECH";
  UpiRecord lower = general;
  lower.AreaTag = "general";  // tags are exact: skipped
  UpiRecord secret = general;
  secret.Flags = kUpiFlagPrivate;
  const std::string upi =
      std::string(55, 'h') + RecordBytes(general) + RecordBytes(tech) + RecordBytes(lower) + RecordBytes(secret);
  Zip(Bbs.File("UPLOAD/OWLDEMO.NEW"),
      {{"OWLDEMO.UPI", upi},
       {"REPLY1.TXT", "\tTabbed\r\n" + std::string(90, 'b') + "\r\n"},
       {"REPLY2.TXT", "Tech text\r\n"},
       // Subscribed to GENERAL and TECH, FORSALE added; FIDONET and
       // ANNOUNCE left; SYSOP is not the caller's to change.
       {"OWLDEMO.PDQ", Pdq({"GENERAL", " tech", "FORSALE"})}});
  ASSERT_TRUE(IsMember("FIDONET"));
  ASSERT_FALSE(IsMember("FORSALE"));
  const DoorRunResult r = RunLocal("U Q");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.out().find("\x1B[36;1mOWLDEMO.NEW \x1B[34;1mwith "), std::string::npos);
  // Four records: a bar of four cells, each filled.
  EXPECT_NE(r.out().find("\x1B[32;1mProcessing Replies...\r\n\x1B[37;1mProgress:\r\n"
                         "\x1B[32;2m\xB3\x1B[36;1m\xFE\xFE\xFE\xFE\x1B[32;2m\xB3\x1B[34;1m"
                         "\x1B[5D\xDB\xDB\xDB\xDB"),
            std::string::npos)
      << r.out();

  ExpectCheckPasses();
  const auto g = NewMessages("GENERAL", 14);
  ASSERT_EQ(g.size(), 1u) << r.out();
  ExpectMessage(g[0], "Robin Hale", "Sam Ito", "Blue Wave reply with a subject longer th",
                {25, 12, 22}, {"       Tabbed", std::string(76, 'b'), kBlueWaveTag});
  const auto t = NewMessages("TECH", 12);
  ASSERT_EQ(t.size(), 1u);
  ExpectMessage(t[0], "Robin Hale", "Sam Ito", "Old date", {3, 1, 1}, {"Tech text", kBlueWaveTag});
  ExpectSummary(r, {"GENERAL   1 posted", "TECH      1 posted", "2 replies posted.",
                    "1 skipped: unknown area", "1 skipped: private (not supported here)"});

  EXPECT_NE(r.out().find("Scanning your new configuration..."), std::string::npos);
  EXPECT_NE(r.out().find("FIDONET... unjoining"), std::string::npos);
  EXPECT_NE(r.out().find("ANNOUNCE... unjoining"), std::string::npos);
  EXPECT_NE(r.out().find("FORSALE... joining"), std::string::npos);
  EXPECT_TRUE(IsMember("GENERAL"));
  EXPECT_TRUE(IsMember("TECH"));
  EXPECT_TRUE(IsMember("FORSALE"));
  EXPECT_FALSE(IsMember("FIDONET"));
  EXPECT_FALSE(IsMember("ANNOUNCE"));
  EXPECT_FALSE(PathExists(Bbs.File("WORK/NODE1/OWLDEMO.UPI")));
}

// Many records naming one huge text file cost no more than as many full
// messages: each record reads the file once and only up to what a message
// can keep, so the text past that bound is never seen.
TEST_F(UploadE2eTest, ManyRecordsNamingOneHugeTextReadOnlyWhatAMessageKeeps) {
  SetCallerSettings(kPacketBlueWave);
  UpiRecord reply;
  reply.From = "Robin Hale";
  reply.To = "All";
  reply.FileName = "HUGE.TXT";
  reply.AreaTag = "GENERAL";
  std::string upi(55, 'h');
  constexpr int kRecords = 200;
  for (int i = 0; i < kRecords; ++i) {
    reply.Subject = "Huge " + std::to_string(i);
    upi += RecordBytes(reply);
  }
  Zip(Bbs.File("UPLOAD/OWLDEMO.NEW"),
      {{"OWLDEMO.UPI", upi}, {"HUGE.TXT", std::string(4 << 20, 'L') + "\r\nPast the bound\r\n"}});
  const DoorRunResult r = RunLocal("U Q");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  const auto posted = NewMessages("GENERAL", 14);
  ASSERT_EQ(posted.size(), static_cast<size_t>(kRecords));
  for (const DumpedMessage& d : posted)
    ASSERT_EQ(d.Lines, (std::vector<std::string>{std::string(76, 'L'), kBlueWaveTag}));
  ExpectSummary(r, {"GENERAL   200 posted", "200 replies posted."});
}

TEST_F(UploadE2eTest, RemoteBlueWaveUploadPrefersTheUpl) {
  SetCallerSettings(kPacketBlueWave);
  UplRecord reply;
  reply.From = "Robin Hale";
  reply.To = "All";
  reply.Subj = "From the UPL";
  reply.MsgAttr = kUplAttrReply;
  reply.UnixDate = 1766361600u;
  reply.FileName = "00000.MSG";
  reply.EchoTag = "FIDONET";
  UplRecord inactive = reply;
  inactive.MsgAttr = kUplAttrInactive;
  inactive.FileName = "00001.MSG";
  UplRecord secret = reply;
  secret.MsgAttr = kUplAttrPrivate;
  UpiRecord old;
  old.From = "Robin Hale";
  old.Subject = "From the UPI";
  old.FileName = "00001.MSG";
  old.AreaTag = "FIDONET";
  TempDir caller_side;
  Zip(caller_side.File("OWLDEMO.NEW"),
      {{"OWLDEMO.UPL", UplHeaderBytes() + RecordBytes(reply) + RecordBytes(inactive) + RecordBytes(secret)},
       {"OWLDEMO.UPI", std::string(55, 'h') + RecordBytes(old)},
       {"00000.MSG", "Posted through the newer index.\r\n"},
       {"00001.MSG", "Never posted.\r\n"}});
  ChildOutcome sz;
  const DoorRunResult r = RunRemoteUpload(caller_side.File("OWLDEMO.NEW"), sz);
  EXPECT_TRUE(sz.Exited && sz.ExitCode == 0) << sz.Err;
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();

  ExpectCheckPasses();
  const auto f = NewMessages("FIDONET", 9);
  ASSERT_EQ(f.size(), 1u) << r.out();
  ExpectMessage(f[0], "Robin Hale", "ALL", "From the UPL", {25, 12, 22},
                {"Posted through the newer index.", kBlueWaveTag});
  ExpectSummary(
      r, {"FIDONET   1 posted", "1 reply posted.", "1 skipped: private (not supported here)"});
  EXPECT_TRUE(IsMember("FIDONET"));  // no .PDQ: memberships unchanged
}

// The whole cycle: a Blue Wave download with new mail in only one of three
// joined subboards, then the offline configuration a reader writes from that
// packet (the areas it holds .MIX records for, plus one it adds) keeps the
// caller in all three and joins the fourth.
TEST_F(UploadE2eTest, SubscriptionsSurviveADownloadAndUploadCycle) {
  namespace fs = std::filesystem;
  SetCallerSettings(kPacketBlueWave);
  Unjoin("ANNOUNCE");                              // joined: GENERAL, TECH, FIDONET
  ASSERT_TRUE(RunLocal("D\r\rYQ").ExitedWith(0));  // everything read
  fs::remove_all(Bbs.File("DOWNLOAD"));
  fs::create_directory(Bbs.File("DOWNLOAD"));
  ChildOptions post;
  post.Argv = {OWLGATE_BBS_BIN, "post", Bbs.path(), "TECH", "--from", "Sam Ito"};
  post.StdinBytes = "New tech mail\n";
  ASSERT_EQ(RunChild(post).ExitCode, 0);
  ASSERT_TRUE(RunLocal("D\r\rYQ").ExitedWith(0));

  const std::string packet = OnlyFileIn(Bbs.File("DOWNLOAD"));
  ASSERT_FALSE(packet.empty());
  const auto members = UnzipMembers(packet);
  ASSERT_TRUE(members.count("OWLDEMO.INF") && members.count("OWLDEMO.MIX"));
  const std::string inf = members.at("OWLDEMO.INF");
  const std::string mix = members.at("OWLDEMO.MIX");
  ASSERT_EQ(mix.size(), 3u * 14);
  std::map<std::string, std::string> tag_of_area;
  for (size_t at = 1230; at + 80 <= inf.size(); at += 80)
    tag_of_area[inf.substr(at, 6).c_str()] = inf.substr(at + 6, 21).c_str();
  std::vector<std::string> tags;
  for (size_t at = 0; at < mix.size(); at += 14) {
    const std::string area = mix.substr(at, 6).c_str();
    ASSERT_TRUE(tag_of_area.count(area)) << area;
    tags.push_back(tag_of_area[area]);
    const int count = static_cast<uint8_t>(mix[at + 6]) | static_cast<uint8_t>(mix[at + 7]) << 8;
    EXPECT_EQ(count, tags.back() == "TECH" ? 1 : 0) << tags.back();
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"GENERAL", "TECH", "FIDONET"}));
  tags.push_back("FORSALE");

  Zip(Bbs.File("UPLOAD/OWLDEMO.NEW"),
      {{"OWLDEMO.UPI", std::string(55, 'h')}, {"OWLDEMO.PDQ", Pdq(tags)}});
  const DoorRunResult r = RunLocal("U Q");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  for (const char* s : {"GENERAL", "TECH", "FIDONET", "FORSALE"}) EXPECT_TRUE(IsMember(s)) << s;
  EXPECT_FALSE(IsMember("ANNOUNCE"));
  EXPECT_EQ(r.out().find("unjoining"), std::string::npos);
  ExpectCheckPasses();
}

TEST_F(UploadE2eTest, AFailedReceiveStopsBeforeUnpacking) {
  SetCallerSettings(kPacketQwk);
  SetDoorConfig("ProtocolUploadCommands[1] = false\n");
  MakeCallerRemote();
  for (const bool swap : {true, false}) {
    DoorRunOptions o;
    o.BbsDir = Bbs.path();
    o.Env = {kNow};
    o.Remote = true;
    if (swap) o.Args = {"SWAP"};
    o.LineKeys = "U";
    std::string seen;
    o.Caller = [&](int fd) {
      seen = ReadUntil(fd, "Press any key...");
      SendAll(fd, "xQ");
    };
    ASSERT_TRUE(WriteFileBytes(Bbs.File("OWLDEMO.REP"), "left from an earlier call"));
    const DoorRunResult r = RunDoor(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    EXPECT_NE(seen.find("\r\n\r\n\x1B[31;1m Error recieving reply bundle. Press any key..."),
              std::string::npos)
        << seen;
    EXPECT_EQ(r.err().find("Dos error #1") != std::string::npos, swap) << r.err();
    EXPECT_EQ(seen.find("UnCompressing"), std::string::npos);
    EXPECT_TRUE(PathExists(Bbs.File("OWLDEMO.REP")));  // the unpack step never ran
    EXPECT_EQ(ReadFileBytes(Bbs.File("OWLGATE.LOG")).find("Uploaded packet."), std::string::npos);
    EXPECT_NE(ReadFileBytes(Bbs.File("OWLGATE.LOG"))
                  .find("  Node 1: Receiving reply packet OWLDEMO.REP failed.\r\n"),
              std::string::npos)
        << ReadFileBytes(Bbs.File("OWLGATE.LOG"));
  }
}

TEST_F(UploadE2eTest, ALocalRunWithoutAPacketSaysSo) {
  SetCallerSettings(kPacketQwk);
  const DoorRunResult r = RunLocal("UxQ");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  EXPECT_NE(r.out().find("No Upload Packet found... Press any key."), std::string::npos);
  // Nothing was imported: no packet was uploaded.
  EXPECT_EQ(ReadFileBytes(Bbs.File("OWLGATE.LOG")).find("Uploaded packet."), std::string::npos);
  ExpectCheckPasses();
}

}  // namespace
}  // namespace owlgate::testing

namespace owlgate::testing {
namespace {

// A message's fields by number, from owlgate-bbs dump.
class ThreadedUploadE2eTest : public UploadE2eTest {
 protected:
  std::map<std::string, std::string> Fields(const std::string& subboard, int number) {
    for (DumpedMessage& d : Dump(subboard))
      if (std::stoi(d.Fields["number"]) == number) return d.Fields;
    ADD_FAILURE() << "no message " << number << " in " << subboard;
    return {};
  }
  long long Field(const std::string& subboard, int number, const std::string& name) {
    const auto f = Fields(subboard, number);
    return f.count(name) ? std::stoll(f.at(name)) : -1;
  }

  // owlgate-bbs dump --json shows `number`'s link to the message it answers.
  void ExpectJsonLink(const std::string& subboard, int number, long long reply_to) {
    ChildOptions c;
    c.Argv = {OWLGATE_BBS_BIN, "dump", Bbs.path(), subboard, "--json"};
    const ChildOutcome o = RunChild(c);
    ASSERT_TRUE(o.Exited && o.ExitCode == 0) << o.Err;
    const size_t at = o.Out.find("\"number\":" + std::to_string(number) + ",");
    ASSERT_NE(at, std::string::npos);
    const size_t end = o.Out.find('}', at);
    EXPECT_NE(o.Out.substr(at, end - at).find("\"replyTo\":" + std::to_string(reply_to) + ","),
              std::string::npos)
        << o.Out.substr(at, end - at);
  }
};

// In the sample's GENERAL, message 4 has the replies 5 and 6, and 1 <- 2 <- 3
// is a chain. A QWK reply to 5 goes between 5 and 6 in thread order; a
// second upload of the same packet, left in the upload directory, posts
// nothing and says why.
TEST_F(ThreadedUploadE2eTest, LocalQwkReplyJoinsItsThreadOnceOnly) {
  SetCallerSettings(kPacketQwk);
  std::string msg = Pad("OWLDEMO", 128);
  msg += QwkReplyBlocks(1, "ROBIN HALE", "ALEX MORENO", "Re: Weekend meeting", "I will be there." + kEnd,
                  ' ', 5);
  msg +=
      QwkReplyBlocks(1, "ROBIN HALE", "ALL", "Nothing to answer", "A reply to nothing." + kEnd, ' ', 999);
  const std::string packet = Bbs.File("UPLOAD/OWLDEMO.REP");
  Zip(packet, {{"OWLDEMO.MSG", msg}});
  const std::string bytes = ReadFileBytes(packet);
  const long long k4 = Field("GENERAL", 4, "dateKey");
  const long long k5 = Field("GENERAL", 5, "dateKey");
  const long long k6 = Field("GENERAL", 6, "dateKey");
  ASSERT_EQ(Field("GENERAL", 6, "replyTo"), k4);

  const DoorRunResult r = RunLocal("U Q");
  ASSERT_TRUE(r.ExitedWith(0)) << r.err();
  ExpectSummary(r, {"GENERAL   2 posted"});
  ExpectCheckPasses();
  const auto reply = Fields("GENERAL", 15);
  const long long k15 = std::stoll(reply.at("dateKey"));
  EXPECT_EQ(reply.at("from"), "Robin Hale");
  EXPECT_EQ(reply.at("to"), "Alex Moreno");  // message 5's From
  EXPECT_EQ(std::stoll(reply.at("replyTo")), k5);
  EXPECT_EQ(std::stoll(reply.at("threadFirst")), k4);
  EXPECT_EQ(std::stoll(reply.at("threadPrev")), k5);
  EXPECT_EQ(std::stoll(reply.at("threadNext")), k6);
  EXPECT_EQ(Field("GENERAL", 5, "threadNext"), k15);
  EXPECT_EQ(Field("GENERAL", 5, "threadLast"), k15);
  EXPECT_EQ(Field("GENERAL", 5, "replyCount"), 1);
  EXPECT_EQ(Field("GENERAL", 6, "threadPrev"), k15);
  EXPECT_EQ(Field("GENERAL", 4, "threadLast"), k6);  // the root's subtree still ends at 6
  EXPECT_EQ(Field("GENERAL", 16, "replyTo"), 0);     // no message 999: a thread of its own
  EXPECT_EQ(Field("GENERAL", 16, "threadFirst"), Field("GENERAL", 16, "dateKey"));
  ExpectJsonLink("GENERAL", 15, k5);

  // The caller presses U again with the same packet.
  ASSERT_TRUE(WriteFileBytes(packet, bytes));
  const DoorRunResult again = RunLocal("U Q");
  ASSERT_TRUE(again.ExitedWith(0)) << again.err();
  ExpectSummary(again, {"No replies posted.", "2 skipped: duplicate, posted before"});
  EXPECT_EQ(NewMessages("GENERAL", 14).size(), 2u);
  ExpectCheckPasses();
}

// A Blue Wave .UPL reply to message 2 of the chain 1 <- 2 <- 3 goes after 3,
// and the subtree ends of 2 and 1 move to it; sent again with sz, nothing is
// posted a second time.
TEST_F(ThreadedUploadE2eTest, RemoteBlueWaveReplyJoinsItsThreadOnceOnly) {
  SetCallerSettings(kPacketBlueWave);
  UplRecord reply;
  reply.From = "Robin Hale";
  reply.To = "ALEX MORENO";
  reply.Subj = "Re: Welcome aboard";
  reply.MsgAttr = kUplAttrReply;
  reply.UnixDate = 1766361600u;
  reply.ReplyTo = 2;
  reply.FileName = "00000.MSG";
  reply.EchoTag = "GENERAL";
  TempDir caller_side;
  Zip(caller_side.File("OWLDEMO.NEW"), {{"OWLDEMO.UPL", UplHeaderBytes() + RecordBytes(reply)},
                                        {"00000.MSG", "Thanks, glad to be here.\r\n"}});
  const long long k1 = Field("GENERAL", 1, "dateKey");
  const long long k2 = Field("GENERAL", 2, "dateKey");
  const long long k3 = Field("GENERAL", 3, "dateKey");
  ASSERT_EQ(Field("GENERAL", 3, "replyTo"), k2);

  for (int upload = 1; upload <= 2; ++upload) {
    SCOPED_TRACE("upload " + std::to_string(upload));
    ChildOutcome sz;
    const DoorRunResult r = RunRemoteUpload(caller_side.File("OWLDEMO.NEW"), sz);
    EXPECT_TRUE(sz.Exited && sz.ExitCode == 0) << sz.Err;
    ASSERT_TRUE(r.ExitedWith(0)) << r.err();
    ExpectCheckPasses();
    ASSERT_EQ(NewMessages("GENERAL", 14).size(), 1u);
    if (upload == 1) {
      ExpectSummary(r, {"GENERAL   1 posted"});
    } else {
      ExpectSummary(r, {"No replies posted.", "1 skipped: duplicate, posted before"});
    }
  }
  const auto m = Fields("GENERAL", 15);
  const long long k15 = std::stoll(m.at("dateKey"));
  EXPECT_EQ(m.at("to"), "Alex Moreno");
  EXPECT_EQ(std::stoll(m.at("replyTo")), k2);
  EXPECT_EQ(std::stoll(m.at("threadFirst")), k1);
  EXPECT_EQ(std::stoll(m.at("threadPrev")), k3);
  EXPECT_EQ(std::stoll(m.at("threadNext")), 0);
  EXPECT_EQ(Field("GENERAL", 3, "threadNext"), k15);
  EXPECT_EQ(Field("GENERAL", 2, "threadLast"), k15);
  EXPECT_EQ(Field("GENERAL", 1, "threadLast"), k15);
  EXPECT_EQ(Field("GENERAL", 2, "replyCount"), 2);
  ExpectJsonLink("GENERAL", 15, k2);
}

}  // namespace
}  // namespace owlgate::testing
