// owlgate-config as a separate process: showing, writing and refusing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "support/test_util.h"

namespace owlgate::testing {
namespace {

// Runs the built configuration program as a child in a temporary directory and judges it from
// outside, by exit code, its two output streams and the bytes it leaves on disk. Tool starts the
// child with that directory as its working directory, so bare names such as CONFIG.OWG land there,
// and Decode turns a written file back into a DoorConfig for checks field by field. State passes
// between runs only through files in the directory: where a test calls Tool more than once, a
// later call meets what an earlier one left. The table-driven tests either take a new directory
// for each row or check that a refused run left the file unchanged.
ChildOutcome Tool(const std::vector<std::string>& args, const std::string& cwd,
                  const std::optional<std::string>& input = std::nullopt) {
  ChildOptions o;
  o.Argv = {OWLGATE_CONFIG_BIN};
  o.Argv.insert(o.Argv.end(), args.begin(), args.end());
  o.Cwd = cwd;
  // Without an input this stays nullopt, which is distinct from the empty string some tests pass
  // to give "write -" a text with no lines.
  o.StdinBytes = input;
  return RunChild(o);
}

// The size check is an EXPECT, so a wrong length is reported and the function still goes on to
// return a record.
DoorConfig Decode(const std::string& bytes) {
  EXPECT_EQ(bytes.size(), kDoorConfigSize);
  std::vector<uint8_t> rec(bytes.begin(), bytes.end());
  // Cuts or zero-pads to one record, so that DecodeDoorConfig gets kDoorConfigSize bytes even
  // after the size check has failed.
  rec.resize(kDoorConfigSize);
  return DecodeDoorConfig(rec);
}

TEST(ConfigTool, WritesANewFileFromDefaultsAndTheGivenFields) {
  TempDir dir;
  // The text mixes what the parser must take: a comment, a blank line, CRLF and LF endings, a
  // field name in lower case and a quoted value. NewCallerDefaultB = 3 is accepted only because
  // the same text names protocol slot 3, which has no name by default.
  const ChildOutcome w = Tool({"write", "-"}, dir.path(),
                              "# comment\n\nPacketId = MYBBS\r\n"
                              "ProtocolNames[3] = Kermit\n"
                              "ArchiverNames[2] = \"  ARJ \"\n"
                              "logenabled = no\nNewCallerDefaultB = 3\n");
  ASSERT_TRUE(w.Exited && w.ExitCode == 0) << w.Err;
  const DoorConfig c = Decode(ReadFileBytes(dir.File("CONFIG.OWG")));
  EXPECT_EQ(c.PacketId, "MYBBS");
  // Slots count from 1 in the text and from 0 in the arrays, so ProtocolNames[3] is read back at
  // index 2.
  EXPECT_EQ(c.ProtocolNames[2], "Kermit");
  // The quotes are dropped but the blanks inside them are kept.
  EXPECT_EQ(c.ArchiverNames[1], "  ARJ ");
  EXPECT_FALSE(c.LogEnabled);
  EXPECT_EQ(c.NewCallerDefaultB, 3);
  // Defaults for everything not named: a usable work directory and slot 1.
  EXPECT_FALSE(c.WorkDir.empty());
  EXPECT_FALSE(c.ProtocolNames[0].empty());
  EXPECT_FALSE(c.ArchiverCompressCommands[0].empty());
  EXPECT_EQ(c.NewCallerDefaultA, 1);
}

// Goes from record to text and back to a record, then compares whole files, so a field that show
// leaves out or write alters makes the test fail.
TEST(ConfigTool, ShowThenWriteReproducesEveryByte) {
  TempDir dir;
  DoorConfig c;
  // The unused areas get non-zero bytes, so that losing them on the way through the text would
  // show in the comparison.
  c.Unused0 = {9, 8, 7, 6};
  c.Unused258.fill(0x42);
  c.Unused952.fill(0xA5);
  // Ends in a separator already. Without one, write would append it and the copy would differ from
  // the original.
  c.WorkDir = "C:\\OWL\\WORK\\";
  c.PacketId = "OWL";
  c.BbsName = std::string(62, 'n');
  c.SysopName = " padded ";
  c.ProtocolUploadCommands[3] = std::string(55, 'u');
  c.NewCallerDefaultA = 4;
  c.NewCallerDefaultB = 2;
  // NewCallerDefaultA = 4 means index 3 here, and NewCallerDefaultB = 2 means index 1 of
  // ProtocolNames. A default that points to an unnamed slot is refused by write.
  c.ArchiverNames[3] = "ARJ";  // the default slots must be named
  c.ProtocolNames[1] = "Ymodem";
  // Five bytes and 57 more make 62. In the shown text the same name takes 63 bytes, because 0x82
  // becomes a two-byte UTF-8 character.
  c.BbsName = "Caf\x82 " + std::string(57, 'n');  // CP437 text shows as UTF-8
  std::vector<uint8_t> rec(kDoorConfigSize);
  EncodeDoorConfig(c, rec);
  const std::string original(rec.begin(), rec.end());
  ASSERT_TRUE(WriteFileBytes(dir.File("CONFIG.OWG"), original));

  const ChildOutcome shown = Tool({"show"}, dir.path());
  ASSERT_TRUE(shown.Exited && shown.ExitCode == 0) << shown.Err;
  // Blanks at the ends of a value are shown inside quotes, or they could not be told from the
  // blanks around the equals sign when the text is read again.
  EXPECT_NE(shown.Out.find("SysopName = \" padded \"\n"), std::string::npos) << shown.Out;
  EXPECT_NE(shown.Out.find("Unused0 = 09 08 07 06\n"), std::string::npos);
  EXPECT_NE(shown.Out.find("BbsName = Caf\u00E9 nnn"), std::string::npos) << shown.Out;
  ASSERT_TRUE(WriteFileBytes(dir.File("copy.txt"), shown.Out));
  // OTHER.OWG does not exist yet, so its record starts from the defaults. Writing over CONFIG.OWG
  // could hide a field missing from the text, as the old value would already be there.
  const ChildOutcome w = Tool({"write", "copy.txt", "OTHER.OWG"}, dir.path());
  ASSERT_TRUE(w.Exited && w.ExitCode == 0) << w.Err;
  EXPECT_EQ(ReadFileBytes(dir.File("OTHER.OWG")), original);
}

// Text comes as UTF-8 and is stored as code page 437, one byte a character;
// the two default slots have names that say which is which.
TEST(ConfigTool, TakesUtf8AndSelfExplainingDefaultNames) {
  TempDir dir;
  // The sysop name is 39 letters and one accented one: 40 characters but 41 bytes of UTF-8. It is
  // accepted because the limit counts characters as stored, one byte each.
  const ChildOutcome w =
      Tool({"write", "-"}, dir.path(),
           "BbsName = Caf\u00E9 Nest \u2500 \u00A3\nSysopName = " + std::string(39, 's') +
               "\u00E9\nArchiverNames[2] = ARJ\nNewCallerArchiver = 2\n"
               "ProtocolNames[3] = Kermit\nnewcallerprotocol = 3\n");
  ASSERT_TRUE(w.Exited && w.ExitCode == 0) << w.Err;
  const DoorConfig c = Decode(ReadFileBytes(dir.File("CONFIG.OWG")));
  // The three characters outside ASCII become 0x82, 0xC4 and 0x9C, one byte each.
  EXPECT_EQ(c.BbsName, "Caf\x82 Nest \xC4 \x9C");
  EXPECT_EQ(c.SysopName.size(), 40u);  // 40 characters fit the 40 of the field
  // NewCallerArchiver and NewCallerDefaultA name one field, as do NewCallerProtocol and
  // NewCallerDefaultB, so the values given under the longer names are found here.
  EXPECT_EQ(c.NewCallerDefaultA, 2);
  EXPECT_EQ(c.NewCallerDefaultB, 3);
  const ChildOutcome shown = Tool({"show"}, dir.path());
  EXPECT_NE(shown.Out.find("BbsName = Caf\u00E9 Nest \u2500 \u00A3\n"), std::string::npos)
      << shown.Out;
}

TEST(ConfigTool, RefusesWhatDoesNotFitAndWritesNothing) {
  TempDir dir;
  // Puts a valid record in place first, so that a refusal can be checked against existing bytes
  // and not just against a missing file.
  ASSERT_TRUE(Tool({"write", "-"}, dir.path(), "PacketId = KEEP\n").ExitCode == 0);
  const std::string before = ReadFileBytes(dir.File("CONFIG.OWG"));
  struct Case {
    std::string Text;
    // Looked for as a part of standard error, so a row may give only the piece that identifies its
    // refusal.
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
      {"WorkDir =\n", "WorkDir must name a directory"},
      {"WorkDir = " + std::string(50, 'w') + "\n",
       "WorkDir holds at most 50 characters with its final separator"},
      // A field given twice, under either of its names.
      {"\nreaderfiles[5] = AGAIN\n", "line 3: ReaderFiles[5] is given twice, on lines 1 and 3"},
      {"NewCallerDefaultA = 1\nNewCallerArchiver = 1\n",
       "line 3: NewCallerDefaultA is given twice, on lines 2 and 3"},
      // Templates as the door fills them.
      {"ArchiverCompressCommands[1] = zip -jq %f %S\n",
       "ArchiverCompressCommands[1] = \"zip -jq %f %S\": %f: did you mean %F?"},
      {"ArchiverCompressCommands[1] = zip -jq %F %s\n", "%s: did you mean %S?"},
      {"ArchiverCompressCommands[1] = zip -jq %F\n",
       "ArchiverCompressCommands[1] = \"zip -jq %F\": holds no %S (every file of WorkDir); a "
       "compress command needs %F and %S"},
      {"ArchiverExtractCommands[1] = unzip -oq %F\n",
       "holds no %D (WorkDir, where the reply unpacks); an extract command needs %F and %D"},
      {"ArchiverExtractCommands[1] = unzip -oq -d %D\n",
       "holds no %F (the reply packet); an extract command needs %F and %D"},
      {"ArchiverExtractCommands[1] = unzip -oq %F -d %D %S\n",
       "%S: an extract command fills only %F and %D"},
      {"ProtocolDownloadCommands[1] = sz -q\n",
       "ProtocolDownloadCommands[1] = \"sz -q\": holds no %F (the packet file); a send command "
       "needs %F"},
      {"ProtocolDownloadCommands[1] = sz -q %f\n", "%f: did you mean %F?"},
      {"ProtocolDownloadCommands[1] = sz -q %D%F\n", "%D: a send command fills only %P, %B and %F"},
      {"ProtocolUploadCommands[1] = rz -q %F\n", "%F: a receive command fills only %P and %B"},
      {"ProtocolUploadCommands[1] = rz -q %b\n", "%b: did you mean %B?"},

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
    const ChildOutcome o = Tool({"write", "-"}, dir.path(), "ReaderFiles[5] = CHANGED\n" + c.Text);
    EXPECT_TRUE(o.Exited && o.ExitCode == 1) << c.Text;
    EXPECT_NE(o.Err.find(c.Message), std::string::npos) << c.Text << o.Err;
    EXPECT_NE(o.Err.find("not written"), std::string::npos);
    // Shows that the ReaderFiles[5] line was not applied on its own, and also keeps the rows
    // independent, since each then starts from the same record.
    EXPECT_EQ(ReadFileBytes(dir.File("CONFIG.OWG")), before) << c.Text;
  }
  EXPECT_EQ(Tool({"show", "MISSING.OWG"}, dir.path()).ExitCode, 1);
  ASSERT_TRUE(WriteFileBytes(dir.File("SHORT.OWG"), std::string(100, '\0')));
  // The text is empty, so the refusal comes from the existing 100-byte file: a file shorter than a
  // record is neither padded out nor replaced.
  EXPECT_EQ(Tool({"write", "-", "SHORT.OWG"}, dir.path(), "").ExitCode, 1);
}

// The three directory fields take the same forms; the two the door appends
// file names to get their separator. Templates the door can fill are taken.
TEST(ConfigTool, DirectoriesTakeTheSameFormsAndGoodTemplatesAreTaken) {
  // The added separator follows the style of the path: WORK2 gets a slash, while C:\BBS\WORK and
  // D:IN get a backslash. LocalDownloadDir is stored as given, with or without one. The template
  // rows look at WorkDir, which keeps its default WORK/, because for them being accepted is the
  // point.
  const struct {
    std::string Line;
    // A pointer to member, so that one loop can check a different field for each row.
    std::string DoorConfig::*Field;
    std::string Stored;
    std::string Note;  // on standard output ("" none)
  } cases[] = {
      {"WorkDir = WORK2", &DoorConfig::WorkDir, "WORK2/",
       "WorkDir = WORK2 taken as WORK2/ (file names are appended to it)"},
      {"WorkDir = C:\\BBS\\WORK", &DoorConfig::WorkDir, "C:\\BBS\\WORK\\",
       "WorkDir = C:\\BBS\\WORK taken as C:\\BBS\\WORK\\"},
      {"WorkDir = /srv/bbs/work/", &DoorConfig::WorkDir, "/srv/bbs/work/", ""},
      {"LocalUploadDir = UPLOAD", &DoorConfig::LocalUploadDir, "UPLOAD/",
       "LocalUploadDir = UPLOAD taken as UPLOAD/"},
      {"LocalUploadDir = D:IN", &DoorConfig::LocalUploadDir, "D:IN\\", "taken as D:IN\\"},
      {"LocalUploadDir = C:\\BBS\\UP\\", &DoorConfig::LocalUploadDir, "C:\\BBS\\UP\\", ""},
      {"LocalUploadDir =", &DoorConfig::LocalUploadDir, "", ""},
      {"LocalDownloadDir = DOWNLOAD", &DoorConfig::LocalDownloadDir, "DOWNLOAD", ""},
      {"LocalDownloadDir = DOWNLOAD/", &DoorConfig::LocalDownloadDir, "DOWNLOAD/", ""},
      {"LocalDownloadDir = C:\\BBS\\OUT\\", &DoorConfig::LocalDownloadDir,
       "C:\\BBS\\OUT\\", ""},
      {"ArchiverCompressCommands[1] = 7z a -tzip %F %S", &DoorConfig::WorkDir, "WORK/", ""},
      {"ArchiverExtractCommands[1] = 7z e -y -o%D %F", &DoorConfig::WorkDir, "WORK/", ""},
      {"ProtocolDownloadCommands[1] = sz -b --port %P --speed %B %F", &DoorConfig::WorkDir,
       "WORK/", ""},
      {"ProtocolUploadCommands[1] = rz -b -q 100%", &DoorConfig::WorkDir, "WORK/", ""},
  };
  for (const auto& c : cases) {
    // A new directory for each row makes write start from the defaults, which the WORK/ rows
    // depend on.
    TempDir dir;
    const ChildOutcome w = Tool({"write", "-"}, dir.path(), c.Line + "\n");
    ASSERT_TRUE(w.Exited && w.ExitCode == 0) << c.Line << ": " << w.Err;
    // The "taken as" notes belong on standard output; a changed separator is not a warning.
    EXPECT_EQ(w.Err, "") << c.Line;
    EXPECT_EQ(Decode(ReadFileBytes(dir.File("CONFIG.OWG"))).*c.Field, c.Stored) << c.Line;
    if (c.Note.empty()) {
      // Compared whole, so a note that should not be there fails the row. Rows with a note are
      // only searched for it.
      EXPECT_EQ(w.Out, "CONFIG.OWG written\n") << c.Line;
    } else {
      EXPECT_NE(w.Out.find(c.Note), std::string::npos) << c.Line << ": " << w.Out;
    }
  }
}

// A named slot whose command is empty is offered to callers and runs
// nothing: written, with a warning naming the slot.
TEST(ConfigTool, WarnsOfANamedSlotWithoutItsCommand) {
  // Each named slot gets one of its two commands, and the warning must name the other. For an
  // upload command it asks for no placeholder, since a receive command has none that it must hold.
  const struct {
    std::string Text;
    std::string Warning;
  } cases[] = {
      {"ProtocolNames[2] = Kermit\nProtocolUploadCommands[2] = gkermit -ir\n",
       "owlgate-config: warning: ProtocolDownloadCommands[2] is empty, but its slot is named "
       "Kermit; a send command needs %F\n"},
      {"ProtocolNames[2] = Kermit\nProtocolDownloadCommands[2] = gkermit -is %F\n",
       "owlgate-config: warning: ProtocolUploadCommands[2] is empty, but its slot is named "
       "Kermit\n"},
      {"ArchiverNames[3] = LHA\nArchiverCompressCommands[3] = lha a %F %S\n",
       "owlgate-config: warning: ArchiverExtractCommands[3] is empty, but its slot is named LHA; "
       "an extract command needs %F and %D\n"},
      {"ArchiverNames[3] = LHA\nArchiverExtractCommands[3] = lha x %F %D\n",
       "owlgate-config: warning: ArchiverCompressCommands[3] is empty, but its slot is named LHA; "
       "a compress command needs %F and %S\n"},
      // An unnamed slot is not offered: its empty commands are no matter.
      {"ArchiverNames[3] =\n", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const ChildOutcome w = Tool({"write", "-"}, dir.path(), c.Text);
    EXPECT_TRUE(w.Exited && w.ExitCode == 0) << c.Text << w.Err;
    // Compared whole, so a second warning, about the command that was given or about a default
    // slot, would fail the row.
    EXPECT_EQ(w.Err, c.Warning) << c.Text;
    EXPECT_TRUE(PathExists(dir.File("CONFIG.OWG"))) << c.Text;
  }
}

// The text form where the record belongs is named as such, by show and by
// write; a file longer than one record is read with a warning.
TEST(ConfigTool, NamesTheTextFormAndWarnsOfALongFile) {
  TempDir dir;
  const ChildOutcome defaults = Tool({"defaults"}, dir.path());
  ASSERT_EQ(defaults.ExitCode, 0);
  // Only 47 bytes, far short of a record, with an indented lower-case field and no blanks around
  // one equals sign. The text must be recognised by its content, not by its length.
  const std::string hand_written = "# my settings\n  workdir = WORK/\nPacketId=MYBBS\n";
  for (const std::string& text : {defaults.Out, hand_written}) {
    ASSERT_TRUE(WriteFileBytes(dir.File("CONFIG.OWG"), text));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show"}, std::vector<std::string>{"write", "-"}}) {
      // The empty input gives "write -" nothing to object to, so its refusal can only come from
      // the file already in place.
      const ChildOutcome o = Tool(args, dir.path(), "");
      EXPECT_EQ(o.ExitCode, 1) << args[0];
      EXPECT_NE(o.Err.find("CONFIG.OWG holds \"Field = value\" lines, not a configuration "
                           "record: this is the text form; write it with owlgate-config write"),
                std::string::npos)
          << args[0] << ": " << o.Err;
      EXPECT_EQ(ReadFileBytes(dir.File("CONFIG.OWG")), text);
    }
  }

  ASSERT_TRUE(WriteFileBytes(dir.File("CONFIG.OWG"), ""));
  // The text form must be gone before the next write, which would refuse it again. With no file
  // there, write starts from the defaults.
  std::remove(dir.File("CONFIG.OWG").c_str());
  ASSERT_EQ(Tool({"write", "-"}, dir.path(), "PacketId = LONG\n").ExitCode, 0);
  const std::string record = ReadFileBytes(dir.File("CONFIG.OWG"));
  // Adds 14 bytes to the 1423 of the record, which gives the 1437 in the warning below.
  ASSERT_TRUE(WriteFileBytes(dir.File("CONFIG.OWG"), record + "trailing bytes"));
  const ChildOutcome shown = Tool({"show"}, dir.path());
  EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
  EXPECT_NE(shown.Out.find("PacketId = LONG\n"), std::string::npos);
  // The warning goes to standard error and leaves the exit code at 0, so the text on standard
  // output can still be used as input for write.
  EXPECT_EQ(shown.Err,
            "owlgate-config: warning: CONFIG.OWG is 1437 bytes long, one configuration record is "
            "1423; the door reads the first record and ignores the rest\n");
}

}  // namespace
}  // namespace owlgate::testing
