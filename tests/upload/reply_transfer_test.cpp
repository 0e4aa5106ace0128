#include "upload/reply_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/door_config.h"
#include "platform/screen.h"
#include "upload/reply_bbs_fixture.h"

namespace owlgate {
namespace {

using ::owlgate::testing::PathExists;
using ::owlgate::testing::ReplyBbsTest;
using ::owlgate::testing::WriteFileBytes;

class ReplyTransferTest : public ReplyBbsTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it creates WORK, the parent of RECEIVE, and fills the
    // configuration that is extended below.
    ReplyBbsTest::SetUp();
    ASSERT_EQ(mkdir(dir_.File("UP").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.File("STAGE").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.File("WORK/RECEIVE").c_str(), 0755), 0);
    Config().LocalUploadDir = dir_.path() + "/UP/";
    Config().ArchiverNames[0] = "ZIP";
    // %F stands where unzip expects the archive and %D where it expects the target directory. With
    // -o it overwrites existing files without asking, so it cannot stop at a prompt.
    Config().ArchiverExtractCommands[0] = "unzip -qq -o %F -d %D";
  }
  // Where a receive program leaves what it received.
  std::string Received(const std::string& name) const { return WorkPath("RECEIVE/" + name); }
  // Zips `files` (name, contents) into `archive` with the real zip.
  void Zip(const std::string& archive,
           const std::vector<std::pair<std::string, std::string>>& files) {
    std::string names;
    for (const auto& [name, contents] : files) {
      ASSERT_TRUE(WriteFileBytes(dir_.File("STAGE/" + name), contents));
      names += " " + name;
    }
    // The archive path must be absolute because the command changes directory first, and names
    // must hold no blanks because they are not quoted. zip adds to an archive that already exists,
    // so an earlier packet at the same path has to be gone or its entries stay in the new one.
    const std::string cmd = "cd " + dir_.File("STAGE") + " && zip -q -j " + archive + names;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // A file of `bytes` zero bytes that takes no disk space.
  void Sparse(const std::string& path, off_t bytes) {
    // truncate() extends an existing file and does not create one, so the empty file is written
    // first.
    ASSERT_TRUE(WriteFileBytes(path, ""));
    ASSERT_EQ(truncate(path.c_str(), bytes), 0);
  }
};

TEST_F(ReplyTransferTest, LocalQwkPacketIsCopiedUnpackedAndOpened) {
  Zip(dir_.File("UP/MYBBS.REP"), {{"MYBBS.MSG", std::string(128, 'H') + std::string(128, 'r')}});
  ASSERT_TRUE(WriteFileBytes(dir_.File("STALE.REP"), "old"));
  WriteWork("LEFTOVER", "from before");
  ASSERT_TRUE(ReceiveReply(kPacketQwk));
  ASSERT_TRUE(UnpackQwkReply(index_));
  EXPECT_EQ(index_.Kind, ReplyIndexKind::kQwkMessages);
  EXPECT_EQ(index_.File.Tell(), 128);
  EXPECT_EQ(index_.Size, 256);
  CloseQwkReply(index_);
  EXPECT_FALSE(PathExists(Received("MYBBS.REP")));
  // The door directory is never the receive directory: nothing there is
  // taken or deleted.
  EXPECT_FALSE(PathExists(dir_.File("MYBBS.REP")));
  EXPECT_TRUE(PathExists(dir_.File("STALE.REP")));
  EXPECT_TRUE(PathExists(dir_.File("UP/MYBBS.REP")));
  EXPECT_FALSE(PathExists(WorkPath("LEFTOVER")));
  EXPECT_NE(ScreenText().find("UnCompressing your reply bundle. Please wait... [ZIP]"),
            std::string::npos);
  RemoveImportedLocalPacket(kPacketQwk);
  EXPECT_FALSE(PathExists(dir_.File("UP/MYBBS.REP")));
}

// Nothing an earlier call, a failed receive or the other format left is
// taken for the caller's packet.
TEST_F(ReplyTransferTest, ALeftOverPacketIsNeverTaken) {
  struct Case {
    const char* What;
    std::string LeftOver;
  } cases[] = {
      {"in the receive directory", Received("MYBBS.REP")},
      {"in the door directory", dir_.File("MYBBS.REP")},
      {"in the work area", WorkPath("MYBBS.REP")},
  };
  for (const Case& c : cases) {
    platform::GetLocalScreen().Clear();
    Zip(c.LeftOver, {{"MYBBS.MSG", std::string(256, 'H')}});
    ASSERT_TRUE(ReceiveReply(kPacketQwk)) << c.What;  // UP/ holds no packet
    keyboard_.Push("k");
    EXPECT_FALSE(UnpackQwkReply(index_)) << c.What;
    EXPECT_NE(ScreenText().find("No Upload Packet found... Press any key."), std::string::npos)
        << c.What;
    unlink(c.LeftOver.c_str());
  }
}

TEST_F(ReplyTransferTest, AFailedLocalCopyImportsNothing) {
  Zip(dir_.File("MYBBS.REP"), {{"MYBBS.MSG", std::string(256, 'H')}});
  const std::string before = testing::ReadFileBytes(dir_.File("MYBBS.REP"));
  // No local upload directory: the door's own directory is not one.
  Config().LocalUploadDir = "";
  EXPECT_FALSE(ReceiveReply(kPacketQwk));
  EXPECT_NE(ScreenText().find("No local upload directory is set up: nothing to import."),
            std::string::npos);
  EXPECT_EQ(testing::ReadFileBytes(dir_.File("MYBBS.REP")), before);
  // A copy that fails for another reason than a missing packet.
  Config().LocalUploadDir = dir_.path() + "/UP/";
  ASSERT_EQ(mkdir(dir_.File("UP/MYBBS.REP").c_str(), 0755), 0);
  EXPECT_FALSE(ReceiveReply(kPacketQwk));
  EXPECT_FALSE(PathExists(Received("MYBBS.REP")));
}

TEST_F(ReplyTransferTest, PacketsOverTheBoundAreRefused) {
  // Received: a packet one byte over the bound is not unpacked.
  Sparse(dir_.File("UP/MYBBS.REP"), kMaxReplyBytes + 1);
  EXPECT_FALSE(ReceiveReply(kPacketQwk));
  EXPECT_NE(ScreenText().find(kTooLargeReceived), std::string::npos);
  EXPECT_FALSE(PathExists(Received("MYBBS.REP")));

  // Unpacked: one file past the bound (the archiver cannot write it), or
  // two that together pass it.
  struct Case {
    const char* What;
    std::vector<off_t> Sizes;
  } cases[] = {
      {"one large file", {kMaxReplyBytes + 4096}},
      {"two files", {kMaxReplyBytes / 2 + 1, kMaxReplyBytes / 2 + 1}},
  };
  for (const Case& c : cases) {
    platform::GetLocalScreen().Clear();
    std::string names;
    for (size_t i = 0; i < c.Sizes.size(); ++i) {
      const std::string name = i == 0 ? "MYBBS.MSG" : "BIG" + std::to_string(i);
      Sparse(dir_.File("STAGE/" + name), c.Sizes[i]);
      names += " " + name;
    }
    unlink(dir_.File("UP/MYBBS.REP").c_str());
    ASSERT_EQ(
        system(("cd " + dir_.File("STAGE") + " && zip -q -j " + dir_.File("UP/MYBBS.REP") + names)
                   .c_str()),
        0);
    ASSERT_TRUE(ReceiveReply(kPacketQwk)) << c.What;
    keyboard_.Push("k");
    EXPECT_FALSE(UnpackQwkReply(index_)) << c.What;
    EXPECT_NE(ScreenText().find(kTooLargeUnpacked), std::string::npos) << c.What;
    EXPECT_FALSE(PathExists(WorkPath("MYBBS.MSG"))) << c.What;
    system(("rm -f " + dir_.File("STAGE") + "/*").c_str());
  }
}

TEST_F(ReplyTransferTest, APacketInLowerCaseIsFoundUnderItsDosName) {
  Zip(Received("mybbs.rep"), {{"MYBBS.MSG", std::string(128, 'H')}});
  ASSERT_TRUE(UnpackQwkReply(index_));
  CloseQwkReply(index_);
  EXPECT_FALSE(PathExists(Received("mybbs.rep")));
}

TEST_F(ReplyTransferTest, FailuresTellTheCaller) {
  struct Case {
    const char* What;
    bool Qwk;
    std::vector<std::pair<std::string, std::string>> Files;  // empty: no packet
    std::string Notice;
  } cases[] = {
      {"no packet", true, {}, "No Upload Packet found... Press any key."},
      {"no MYBBS.MSG inside",
       true,
       {{"OTHER.MSG", std::string(256, 'x')}},
       "No Replies found... Press any key."},
      {"a message file shorter than its header",
       true,
       {{"MYBBS.MSG", "short"}},
       "No Replies found... Press any key."},
      {"Blue Wave without an index",
       false,
       {{"00000.MSG", "text\r\n"}},
       "No Replies found... Press any key."},
  };
  for (const Case& c : cases) {
    platform::GetLocalScreen().Clear();
    const std::string packet = Received(c.Qwk ? "MYBBS.REP" : "MYBBS.NEW");
    if (!c.Files.empty()) Zip(packet, c.Files);
    keyboard_.Push("k");
    EXPECT_FALSE(c.Qwk ? UnpackQwkReply(index_) : UnpackBlueWaveReply(index_)) << c.What;
    EXPECT_NE(ScreenText().find(c.Notice), std::string::npos) << c.What << "\n" << ScreenText();
    EXPECT_FALSE(PathExists(packet)) << c.What;
    EXPECT_FALSE(keyboard_.KeyReady()) << c.What << ": the key was read";
  }
}

// An archiver that leaves no reply index is named to the operator in one
// line, whether it ended with an exit code of its own or by a signal.
TEST_F(ReplyTransferTest, AFailedExtractIsNamedToTheOperatorOnce) {
  struct Case {
    const char* Command;
    const char* Line;
  } cases[] = {
      {"sh -c \"exit 3\" %F %D", "owlgate: the archiver \"sh\" ended with exit code 3\n"},
      // The command processor expands $$ to its own process: it kills itself.
      {"sh -c \"kill -9 $$\" %F %D", "owlgate: the archiver \"sh\" ended by signal 9\n"},
  };
  for (const Case& c : cases) {
    Config().ArchiverExtractCommands[0] = c.Command;
    Zip(Received("MYBBS.REP"), {{"MYBBS.MSG", std::string(256, 'r')}});
    keyboard_.Push("k");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(UnpackQwkReply(index_)) << c.Command;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.Line) << c.Command;
    EXPECT_NE(ScreenText().find("No Replies found... Press any key."), std::string::npos)
        << c.Command << "\n"
        << ScreenText();
  }
}

// A file received under another name than the packet's is no reply
// packet; it leaves the receive directory at once, so a caller cannot
// park up to the receive bound on the node's disk until its next call.
TEST_F(ReplyTransferTest, AFileReceivedUnderAnotherNameGoesAtOnce) {
  struct Case {
    const char* What;
    bool Qwk;
    const char* Sent;
  } cases[] = {
      {"a Blue Wave reply sent to a QWK caller", true, "MYBBS.NEW"},
      {"a QWK reply sent to a Blue Wave caller", false, "mybbs.rep"},
      {"a file of another name", true, "JUNK.BIN"},
  };
  for (const Case& c : cases) {
    platform::GetLocalScreen().Clear();
    Sparse(Received(c.Sent), 1 << 20);
    keyboard_.Push("k");
    EXPECT_FALSE(c.Qwk ? UnpackQwkReply(index_) : UnpackBlueWaveReply(index_)) << c.What;
    EXPECT_NE(ScreenText().find("No Upload Packet found... Press any key."), std::string::npos)
        << c.What;
    EXPECT_FALSE(PathExists(Received(c.Sent))) << c.What;
  }
}

TEST_F(ReplyTransferTest, BlueWavePrefersTheUplIndex) {
  std::string upl(256, '\0');
  upl[112] = 0x00;  // records at 256 (0 is raised to the minimum)
  upl += std::string(320, '\0');
  Zip(Received("MYBBS.NEW"), {{"MYBBS.UPI", std::string(55, 'u')}, {"MYBBS.UPL", upl}});
  ASSERT_TRUE(UnpackBlueWaveReply(index_));
  EXPECT_EQ(index_.Kind, ReplyIndexKind::kUpl);
  EXPECT_EQ(index_.File.Tell(), 256);
  CloseBlueWaveReply(index_);

  Zip(Received("MYBBS.NEW"), {{"MYBBS.UPI", std::string(55 + 184, 'u')}});
  ASSERT_EQ(unlink(dir_.File("STAGE/MYBBS.UPL").c_str()), 0);
  ASSERT_TRUE(UnpackBlueWaveReply(index_));
  EXPECT_EQ(index_.Kind, ReplyIndexKind::kUpi);
  EXPECT_EQ(index_.File.Tell(), 55);
  CloseBlueWaveReply(index_);
}

TEST_F(ReplyTransferTest, AnIndexThatIsALinkCountsAsMissing) {
  ASSERT_TRUE(WriteFileBytes(dir_.File("SECRET"), std::string(512, 's')));
  ASSERT_EQ(symlink(dir_.File("SECRET").c_str(), dir_.File("STAGE/MYBBS.MSG").c_str()), 0);
  // zip -y stores the link as a link; unzip recreates it as one.
  ASSERT_EQ(
      system(("cd " + dir_.File("STAGE") + " && zip -q -y " + Received("MYBBS.REP") + " MYBBS.MSG")
                 .c_str()),
      0);
  keyboard_.Push("k");
  EXPECT_FALSE(UnpackQwkReply(index_));
  EXPECT_NE(ScreenText().find("No Replies found"), std::string::npos);
}

}  // namespace
}  // namespace owlgate
