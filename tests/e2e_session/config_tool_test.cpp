// owlgate-config as a separate process: showing, writing and refusing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_config.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

// Runs owlgate-config as a child process and checks its exit codes, its messages and the bytes of
// the configuration it writes. Tool starts the program inside a temporary directory, so bare file
// names such as CONFIG.OWG resolve there, and its optional input is the text that "write -" reads.
// Decode turns the written bytes back into a DoorConfig, which lets a test compare single fields.
// Each test has its own directory, so no file carries over from one test to the next.
ChildOutcome Tool(const std::vector<std::string>& args, const std::string& cwd,
                  const std::optional<std::string>& input = std::nullopt) {
  ChildOptions o;
  o.Argv = {OWLGATE_CONFIG_BIN};
  o.Argv.insert(o.Argv.end(), args.begin(), args.end());
  o.Cwd = cwd;
  o.StdinBytes = input;
  return RunChild(o);
}

// A wrong size fails the test without stopping it, so the record is then cut or zero-padded to the
// full length before it is decoded.
DoorConfig Decode(const std::string& bytes) {
  EXPECT_EQ(bytes.size(), kDoorConfigSize);
  std::vector<uint8_t> rec(bytes.begin(), bytes.end());
  rec.resize(kDoorConfigSize);
  return DecodeDoorConfig(rec);
}

TEST(ConfigTool, WritesANewFileFromDefaultsAndTheGivenFields) {
  TempDir dir;
  // The text mixes a comment, a blank line, both line endings, a lower-case field name and a
  // quoted value, all of which have to be accepted.
  const ChildOutcome w = Tool({"write", "-"}, dir.path(),
                              "# comment\n\nPacketId = MYBBS\r\n"
                              "ProtocolNames[3] = Kermit\n"
                              "ArchiverNames[2] = \"  ARJ \"\n"
                              "logenabled = no\nNewCallerDefaultB = 3\n");
  ASSERT_TRUE(w.Exited && w.ExitCode == 0) << w.Err;
  const DoorConfig c = Decode(ReadFileBytes(dir.File("CONFIG.OWG")));
  EXPECT_EQ(c.PacketId, "MYBBS");
  // Slots count from 1 in the text and from 0 in the array, so ProtocolNames[3] lands at index 2.
  EXPECT_EQ(c.ProtocolNames[2], "Kermit");
  // The quotes keep the outer spaces: two before ARJ and one after.
  EXPECT_EQ(c.ArchiverNames[1], "  ARJ ");
  EXPECT_FALSE(c.LogEnabled);
  // Slot 3 is accepted as a default because the same text names it Kermit.
  EXPECT_EQ(c.NewCallerDefaultB, 3);
  // Defaults for everything not named: a usable work directory and slot 1.
  EXPECT_FALSE(c.WorkDir.empty());
  EXPECT_FALSE(c.ProtocolNames[0].empty());
  EXPECT_FALSE(c.ArchiverCompressCommands[0].empty());
  EXPECT_EQ(c.NewCallerDefaultA, 1);
}

TEST(ConfigTool, ShowThenWriteReproducesEveryByte) {
  TempDir dir;
  DoorConfig c;
  // The unused areas get nonzero patterns, so bytes lost between show and write would make the
  // final comparison fail.
  c.Unused0 = {9, 8, 7, 6};
  c.Unused258.fill(0x42);
  c.Unused952.fill(0xA5);
  c.WorkDir = "C:\\OWL\\WORK\\";
  c.PacketId = "OWL";
  c.BbsName = std::string(62, 'n');
  c.SysopName = " padded ";
  c.ProtocolUploadCommands[3] = std::string(55, 'u');
  // These are slot numbers from 1: 4 means ArchiverNames[3] and 2 means ProtocolNames[1], both
  // named below.
  c.NewCallerDefaultA = 4;
  c.NewCallerDefaultB = 2;
  c.ArchiverNames[3] = "ARJ";  // the default slots must be named
  c.ProtocolNames[1] = "Ymodem";
  c.BbsName = "Caf\x82 " + std::string(57, 'n');  // CP437 text shows as UTF-8
  std::vector<uint8_t> rec(kDoorConfigSize);
  EncodeDoorConfig(c, rec);
  const std::string original(rec.begin(), rec.end());
  ASSERT_TRUE(WriteFileBytes(dir.File("CONFIG.OWG"), original));

  const ChildOutcome shown = Tool({"show"}, dir.path());
  ASSERT_TRUE(shown.Exited && shown.ExitCode == 0) << shown.Err;
  EXPECT_NE(shown.Out.find("SysopName = \" padded \"\n"), std::string::npos) << shown.Out;
  EXPECT_NE(shown.Out.find("Unused0 = 09 08 07 06\n"), std::string::npos);
  EXPECT_NE(shown.Out.find("BbsName = Caf\u00E9 nnn"), std::string::npos) << shown.Out;
  ASSERT_TRUE(WriteFileBytes(dir.File("copy.txt"), shown.Out));
  // The target is a new file, so its bytes have to come from the shown text and not from the
  // CONFIG.OWG still in the directory.
  const ChildOutcome w = Tool({"write", "copy.txt", "OTHER.OWG"}, dir.path());
  ASSERT_TRUE(w.Exited && w.ExitCode == 0) << w.Err;
  EXPECT_EQ(ReadFileBytes(dir.File("OTHER.OWG")), original);
}

// Text comes as UTF-8 and is stored as code page 437, one byte a character;
// the two default slots have names that say which is which.
TEST(ConfigTool, TakesUtf8AndSelfExplainingDefaultNames) {
  TempDir dir;
  const ChildOutcome w =
      Tool({"write", "-"}, dir.path(),
           "BbsName = Caf\u00E9 Nest \u2500 \u00A3\nSysopName = " + std::string(39, 's') +
               "\u00E9\nArchiverNames[2] = ARJ\nNewCallerArchiver = 2\n"
               "ProtocolNames[3] = Kermit\nnewcallerprotocol = 3\n");
  ASSERT_TRUE(w.Exited && w.ExitCode == 0) << w.Err;
  const DoorConfig c = Decode(ReadFileBytes(dir.File("CONFIG.OWG")));
  EXPECT_EQ(c.BbsName, "Caf\x82 Nest \xC4 \x9C");
  // 39 letters and one accented letter are 41 bytes in UTF-8 but 40 once stored, so the limit has
  // to count characters, not input bytes.
  EXPECT_EQ(c.SysopName.size(), 40u);  // 40 characters fit the 40 of the field
  EXPECT_EQ(c.NewCallerDefaultA, 2);
  EXPECT_EQ(c.NewCallerDefaultB, 3);
  const ChildOutcome shown = Tool({"show"}, dir.path());
  EXPECT_NE(shown.Out.find("BbsName = Caf\u00E9 Nest \u2500 \u00A3\n"), std::string::npos)
      << shown.Out;
}

TEST(ConfigTool, RefusesWhatDoesNotFitAndWritesNothing) {
  TempDir dir;
  // A valid file comes first, giving every refusal below something it could damage.
  ASSERT_TRUE(Tool({"write", "-"}, dir.path(), "PacketId = KEEP\n").ExitCode == 0);
  const std::string before = ReadFileBytes(dir.File("CONFIG.OWG"));
  struct Case {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"PacketId = NINECHARS\n", "line 2: PacketId holds at most 8 characters"},
      {"\nProtocolNames[1] = " + std::string(21, 'p') + "\n", "line 3: ProtocolNames[1]"},
      {"ArchiverCompressCommands[4] = " + std::string(56, 'c') + "\n", "at most 55"},
      {"NewCallerDefaultA = 5\n", "slot number from 1 to 4"},
      {"NewCallerDefaultB = 0\n", "slot number from 1 to 4"},
      {"ProtocolNames[5] = X\n", "no field named \"ProtocolNames[5]\""},
      {"LogEnabled = maybe\n", "yes or no"},
      {"just words\n", "expected \"Field = value\""},
      {"WorkDir = WORK\n", "WorkDir must name a directory"},
      {"PacketId = ../X\n", "PacketId must be"},
      {"NewCallerDefaultA = 4\n",
       "NewCallerArchiver (NewCallerDefaultA) = 4 names archiver slot 4, which has no name"},
      {"NewCallerProtocol = 3\n",
       "NewCallerProtocol (NewCallerDefaultB) = 3 names protocol slot 3, which has no name"},
      {"BbsName = Price \u20AC 5\n", "\"\u20AC\", which code page 437 does not have"},
      {"BbsName = Caf\xE9\n", "bytes that are not UTF-8"},
      {"SysopName = " + std::string(40, 'a') + "\u00E9\n", "at most 40 characters"},
  };
  for (const Case& c : cases) {
    // A good line in the same text is not applied either.
    const ChildOutcome o = Tool({"write", "-"}, dir.path(), "BbsName = Changed\n" + c.Text);
    EXPECT_TRUE(o.Exited && o.ExitCode == 1) << c.Text;
    EXPECT_NE(o.Err.find(c.Message), std::string::npos) << c.Text << o.Err;
    EXPECT_NE(o.Err.find("not written"), std::string::npos);
    // The whole file is compared, which also shows that the good BbsName line was not saved.
    EXPECT_EQ(ReadFileBytes(dir.File("CONFIG.OWG")), before) << c.Text;
  }
  EXPECT_EQ(Tool({"show", "MISSING.OWG"}, dir.path()).ExitCode, 1);
  // 100 bytes are fewer than a full record, so write has to refuse this existing target.
  ASSERT_TRUE(WriteFileBytes(dir.File("SHORT.OWG"), std::string(100, '\0')));
  EXPECT_EQ(Tool({"write", "-", "SHORT.OWG"}, dir.path(), "").ExitCode, 1);
}

}  // namespace
}  // namespace owlgate::testing
