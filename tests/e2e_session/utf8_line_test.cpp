// OWLGATE_CHARSET=utf-8: a caller on a UTF-8 terminal sees the door's CP437
// screens, art included, and a transfer program still gets the line as it
// is. Checked in a real terminal emulator (tmux) with the line on stdio, and
// with the caller's real rz on a socket pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/user_settings.h"
#include "e2e_session/sample_bbs_fixture.h"
#include "support/e2e_packets.h"
#include "support/tmux_screen.h"

namespace owlgate::testing {
namespace {

using Utf8Line = SampleBbsTest;

// The block banner and the box-drawing rules are CP437 bytes 80h and above:
// a UTF-8 terminal shows them only when the door translates them.
TEST_F(Utf8Line, BannerAndRulesAppearOnAUtf8Terminal) {
  ASSERT_TRUE(PathExists("/usr/bin/tmux")) << "tmux is installed by scripts/setup.sh";
  UseRemoteCaller();
  struct Case {
    const char* Charset;
    bool Art;
  } cases[] = {{"utf-8", true}, {"cp437", false}};
  for (const Case& c : cases) {
    TmuxScreen tmux("cd " + dir_.path() + " && OWLGATE_LINE=stdio OWLGATE_CHARSET=" + c.Charset +
                        " " + kNow + " " + OWLGATE_BIN + " 2>/dev/null; sleep 30",
                    80, 25);
    ASSERT_TRUE(tmux.started());
    const std::string screen = tmux.WaitFor("Command:");
    EXPECT_NE(screen.find("Owlgate Offline Mail Utility - V1.00"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Quick Mail Commands"), std::string::npos) << screen;
    for (const char* glyph : {"\u2588", "\u2500\u2500\u2500\u2500\u2500\u2500"}) {  // █ and ──────
      EXPECT_EQ(screen.find(glyph) != std::string::npos, c.Art) << c.Charset << " " << glyph << "\n"
                                                                << screen;
    }
    // The caller's keys still work: C opens the settings screen.
    tmux.Keys({"c"});
    const std::string settings = tmux.WaitFor("Archiver Type");
    EXPECT_NE(settings.find("Owlgate Configuration:"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("\u25A0") != std::string::npos, c.Art) << settings;  // the ■ wedge
  }
}

// A Zmodem download with the option on: the caller's rz gets the packet the
// door built byte for byte, while the screens around it were translated.
TEST_F(Utf8Line, ZmodemTransferPassesUntranslated) {
  UserSettings s;
  s.CallerName = CallerName();
  s.Archiver = 1;
  s.Protocol = 1;
  s.PacketType = kPacketQwk;
  s.PacketSequence = 3;
  ASSERT_TRUE(WriteSampleCallerSettings(dir_.path(), s));
  UseRemoteCaller();
  TempDir received;
  ChildOutcome rz;
  std::string before;
  DoorRunOptions o;
  o.BbsDir = dir_.path();
  o.Env = {kNow, "OWLGATE_CHARSET=utf-8"};
  o.Remote = true;
  o.LineKeys = "D\r";
  o.Caller = [&](int fd) {
    before = ReadUntil(fd, "Your choice: ");
    SendAll(fd, "G");  // send, then log off
    before += ReadUntil(fd, "abort Download Session...");
    rz = ReceiveWithRz(fd, received.path());
  };
  const DoorRunResult r = RunDoor(o);
  EXPECT_TRUE(rz.Exited && rz.ExitCode == 0) << rz.Err;
  EXPECT_TRUE(r.ExitedWith(0)) << r.err();
  // The screens came as UTF-8: a rule of "─" (E2 94 80), never the C4h byte.
  EXPECT_NE(before.find("\u2500\u2500\u2500"), std::string::npos);
  EXPECT_EQ(before.find('\xC4'), std::string::npos);

  const std::string packet = received.File("OWLDEMO4.QWK");
  ASSERT_TRUE(PathExists(packet));
  TempDir unpacked;
  ChildOptions unzip;
  unzip.Argv = {"/usr/bin/unzip", "-q", packet, "-d", unpacked.path()};
  const ChildOutcome u = RunChild(unzip);
  ASSERT_TRUE(u.Exited && u.ExitCode == 0) << u.Err;
  // The work area still holds what was packed; the packet's members are
  // those files byte for byte (CP437 text and box bytes untouched).
  const std::string work = dir_.File("WORK/NODE1/");
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT"}) {
    const std::string got = ReadFileBytes(unpacked.File(name));
    EXPECT_FALSE(got.empty()) << name;
    EXPECT_EQ(got, ReadFileBytes(work + name)) << name;
  }
  EXPECT_NE(ReadFileBytes(unpacked.File("MESSAGES.DAT")).find('\xE3'), std::string::npos)
      << "QWK line ends (E3h) arrive as they are";
}

}  // namespace
}  // namespace owlgate::testing
