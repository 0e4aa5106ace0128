// MultiMail, the real offline reader, answering a message of a QWK packet
// the real door made: driven through its screens in a tmux session of its
// own (its own socket in the test's directory), with an editor that types
// the reply's text. The reply packet it writes goes back through the door,
// and the reply lands in the thread of the message it answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "door/user_settings.h"
#include "support/door_runner.h"
#include "support/e2e_packets.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

constexpr const char* kTmux = "/usr/bin/tmux";
constexpr const char* kMultiMail = "/usr/bin/mm";
constexpr const char* kNow = "OWLGATE_NOW=2026-12-22T10:00:00";

class MultiMailReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PathExists(kTmux) && PathExists(kMultiMail))
        << "tmux and multimail come from scripts/setup.sh";
    ASSERT_TRUE(MakeSampleBbs(bbs_.path()));
    UserSettings s;
    s.CallerName = "Robin Hale";
    s.PacketType = kPacketQwk;
    ASSERT_TRUE(WriteSampleCallerSettings(bbs_.path(), s));
    socket_ = home_.File("tmux.sock");
  }
  void TearDown() override { Tmux({"kill-server"}); }

  ChildOutcome Tmux(std::vector<std::string> args) {
    ChildOptions c;
    c.Argv = {kTmux, "-S", socket_};
    c.Argv.insert(c.Argv.end(), args.begin(), args.end());
    c.TimeLimitSeconds = 10;
    return RunChild(c);
  }
  std::string Screen(const std::string& session = "mm") {
    return Tmux({"capture-pane", "-p", "-t", session}).Out;
  }
  // Waits until the screen shows `text`; false (with the screen in the
  // failure) after 15 s.
  bool WaitFor(const std::string& text, const std::string& session = "mm") {
    for (int i = 0; i < 300; ++i) {
      if (Screen(session).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "MultiMail never showed \"" << text << "\":\n" << Screen(session);
    return false;
  }
  void Keys(std::vector<std::string> keys) {
    std::vector<std::string> args = {"send-keys", "-t", "mm"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_TRUE(Tmux(args).Exited);
  }

  // MultiMail's own configuration under HOME, written by its first run (left
  // at its question whether to edit it), then the caller's name and the
  // editor set.
  void ConfigureMultiMail() {
    const std::string rc_path = home_.File(".mmailrc");
    // The first run has a session of its own, left running until the reading
    // session exists: killing the server's last session makes the server
    // exit, and a session started while it is still going down dies with it.
    ASSERT_TRUE(Tmux({"new-session", "-d", "-s", "first", "-x", "100", "-y", "30", "env",
                      "HOME=" + home_.path(), "TERM=xterm", kMultiMail})
                    .Exited);
    ASSERT_TRUE(WaitFor("Edit .mmailrc now?", "first"));
    std::string rc = ReadFileBytes(rc_path);
    ASSERT_NE(rc.find("\neditor: "), std::string::npos) << rc;
    // The editor appends the reply's text a second later, so MultiMail sees
    // the file changed.
    const std::string editor = home_.File("editor.sh");
    ASSERT_TRUE(WriteFileBytes(editor, "#!/bin/sh\nsleep 1\nprintf 'Count me in.\\n' >> \"$1\"\n"));
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    std::string out;
    size_t pos = 0;
    while (pos < rc.size()) {
      size_t end = rc.find('\n', pos);
      if (end == std::string::npos) end = rc.size();
      std::string line = rc.substr(pos, end - pos);
      if (line.rfind("editor:", 0) == 0) line = "editor: " + editor;
      if (line.rfind("UserName:", 0) == 0) line = "UserName: Robin Hale";
      out += line + "\n";
      pos = end + 1;
    }
    ASSERT_TRUE(WriteFileBytes(rc_path, out));
  }

  std::string Downloaded() {
    for (const auto& e : std::filesystem::directory_iterator(bbs_.File("DOWNLOAD")))
      if (e.path().extension() == ".QWK") return e.path().string();
    return "";
  }

  long long Field(const std::string& dump, int number, const std::string& name) {
    const size_t at = dump.find("\nMessage " + std::to_string(number) + "\n");
    if (at == std::string::npos) return -1;
    const size_t f = dump.find("  " + name + ": ", at);
    if (f == std::string::npos) return -1;
    return std::stoll(dump.substr(f + name.size() + 4));
  }

  TempDir bbs_;
  TempDir home_;
  std::string socket_;
};

// In the sample's GENERAL, message 10 has the replies 11 and 12. MultiMail's
// reply to 11 goes between 11 and 12 in thread order.
TEST_F(MultiMailReplyTest, ItsReplyToAMessageLandsInThatMessagesThread) {
  DoorRunOptions d;
  d.BbsDir = bbs_.path();
  d.Keys = "D\r\rYDQQ";
  d.Env = {kNow};
  ASSERT_TRUE(RunDoor(d).ExitedWith(0));
  const std::string packet = Downloaded();
  ASSERT_FALSE(packet.empty());
  ASSERT_NO_FATAL_FAILURE(ConfigureMultiMail());

  ASSERT_TRUE(Tmux({"new-session", "-d", "-s", "mm", "-x", "100", "-y", "30", "env",
                    "HOME=" + home_.path(), "TERM=xterm", kMultiMail, packet})
                  .Exited);
  ASSERT_TRUE(WaitFor("ANSI View: WELCOME"));
  Tmux({"kill-session", "-t", "first"});
  Keys({"q"});
  ASSERT_TRUE(WaitFor("View bulletins"));
  Keys({"n"});
  ASSERT_TRUE(WaitFor("Subscribed Areas"));
  // From the first row (REPLY, PERS, GENERAL) down to GENERAL.
  Keys({"Up", "Up", "Up", "Up", "Up", "Up", "Down", "Down", "Enter"});
  ASSERT_TRUE(WaitFor("Unread in GENERAL, by subject"));
  // Sorted by subject: 13, 14, 9, 10, 11, 12.
  Keys({"Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(WaitFor("Msg#: 11 "));
  Keys({"R"});
  ASSERT_TRUE(WaitFor("Reply goes to area:"));
  Keys({"Enter"});  // GENERAL, the area the message is in
  // The subject as the base holds it, not the header's upper case.
  ASSERT_TRUE(WaitFor("Subj: Re: Weekend meeting"));
  Keys({"Enter"});
  ASSERT_TRUE(WaitFor("Taglines"));
  Keys({"q"});
  ASSERT_TRUE(WaitFor("Msg#: 11 "));
  Keys({"q"});
  ASSERT_TRUE(WaitFor("Unread in GENERAL"));
  Keys({"q"});  // leaving the area writes the reply packet
  const std::string reply = home_.File("mmail/up/owldemo.rep");
  for (int i = 0; i < 200 && !PathExists(reply); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(PathExists(reply)) << Screen();
  Tmux({"kill-server"});

  ASSERT_TRUE(WriteFileBytes(bbs_.File("UPLOAD/OWLDEMO.REP"), ReadFileBytes(reply)));
  d.Keys = "U Q";
  const DoorRunResult up = RunDoor(d);
  ASSERT_TRUE(up.ExitedWith(0)) << up.err();
  ExpectSampleCheckClean(bbs_.path());

  const std::string dump = DumpSampleSubboard(bbs_.path(), "GENERAL");
  const long long k11 = Field(dump, 11, "dateKey");
  const long long k12 = Field(dump, 12, "dateKey");
  const long long k15 = Field(dump, 15, "dateKey");
  ASSERT_GT(k15, 0) << "the reply was not posted:\n" << up.out();
  EXPECT_EQ(Field(dump, 15, "replyTo"), k11);
  EXPECT_EQ(Field(dump, 15, "threadFirst"), Field(dump, 10, "dateKey"));
  EXPECT_EQ(Field(dump, 15, "threadPrev"), k11);
  EXPECT_EQ(Field(dump, 15, "threadNext"), k12);
  EXPECT_EQ(Field(dump, 11, "threadNext"), k15);
  EXPECT_EQ(Field(dump, 12, "threadPrev"), k15);
  EXPECT_EQ(Field(dump, 11, "replyCount"), 1);
  EXPECT_NE(dump.find("  from: Robin Hale\n  to: Alex Moreno\n  subject: Re: Weekend meeting\n"),
            std::string::npos);
  EXPECT_NE(dump.find("  | Count me in."), std::string::npos);
}

}  // namespace
}  // namespace owlgate::testing
