/*
 * Checks how a command template becomes a command line. Placeholders are filled step by step, each
 * step working on the result of the one before, so the order of the steps matters. FillTemplate
 * does this on a plain string, while FilledCommand keeps a list of pieces in which a filled-in
 * name stays apart from the text around it; DosText() gives them as one string. The remaining
 * tests cover where port and rate come from and how a finished command is split into program and
 * arguments.
 */
#include "external/command_template.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bbsdata/system_config.h"
#include "support/test_util.h"

namespace owlgate {
namespace {

struct FillCase {
  const char* Text;
  const char* Placeholder;
  const char* Value;
  const char* Expected;
};

TEST(FillTemplateTest, ReplacesEveryExactOccurrenceAndNothingElse) {
  // Matching is case-sensitive, so %f stays when %F is filled, and %X or a lone % is left as it
  // is. An empty value just removes the placeholder: "%F%F" becomes an empty string.
  const FillCase cases[] = {
      {"%F %F", "%F", "A.QWK", "A.QWK A.QWK"},
      {"sz -b", "%F", "A.QWK", "sz -b"},
      {"zip %f %X 100%", "%F", "A.QWK", "zip %f %X 100%"},
      {"%F%F", "%F", "", ""},
      // A value holding its own placeholder is inserted once; the fill ends.
      {"x %F y %F", "%F", "C:\\%F\\", "x C:\\%F\\ y C:\\%F\\"},
      {"%F", "%F", "%F%F", "%F%F"},
  };
  for (const FillCase& c : cases) {
    EXPECT_EQ(FillTemplate(c.Text, c.Placeholder, c.Value), c.Expected) << c.Text;
  }
}

TEST(FillTemplateTest, FillsTheSendTemplateInItsOrder) {
  std::string command = FillTemplate("XFER port %P speed %B send %F", "%P", "2");
  command = FillTemplate(command, "%B", std::to_string(BaudRateFromCodes(0, 7)));
  command = FillTemplate(command, "%F", "C:\\WORK\\MYBBS.QWK");
  EXPECT_EQ(command, "XFER port 2 speed 9600 send C:\\WORK\\MYBBS.QWK");
}

// The rate and port come from the BBS's CONFIG.SL2 as the door reads it.
TEST(FillTemplateTest, TheCallersPortAndRateComeFromTheSystemConfiguration) {
  struct Case {
    uint8_t Fixed;
    uint8_t Index;
    const char* Command;
  } cases[] = {
      {0, 7, "XFER port 2 speed 9600 send C:\\WORK\\MYBBS.QWK"},
      {9, 5, "XFER port 2 speed 38400 send C:\\WORK\\MYBBS.QWK"},
      {7, 10, "XFER port 2 speed 7200 send C:\\WORK\\MYBBS.QWK"},
      {12, 3, "XFER port 2 speed 0 send C:\\WORK\\MYBBS.QWK"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::ScopedChdir cd(dir.path());
    testing::ScopedEnv slbbs("SLBBS", std::nullopt);
    SystemConfig config;
    config.Version = kMinimumConfigVersion;
    config.NodeNumber = 1;
    config.NodeCount = 1;
    config.ComPort = 2;
    config.FixedRateCode = c.Fixed;
    config.ConnectRateIndex = c.Index;
    // The file must be written before the layer is initialised and the configuration opened, since
    // the build calls below get no port or rate from the test. Codes 9 and 5 give 38400 by the
    // fixed code; with 7 and 10 the index decides and gives 7200.
    ASSERT_EQ(WriteSystemConfigFile("CONFIG.SL2", config), 0);
    InitSystemConfigLayer();
    ASSERT_TRUE(OpenBbsFiles(kBbsPartConfig));
    EXPECT_EQ(BuildSendCommand("XFER port %P speed %B send %F", "C:\\WORK\\MYBBS.QWK").DosText(),
              c.Command);
    EXPECT_EQ(BuildReceiveCommand("rz %B"), "rz " + std::to_string(CallerBaudRate()));
    CloseBbsFiles();
  }
}

TEST(FillTemplateTest, ALaterPlaceholderInAValueIsFilledByTheLaterStep) {
  // %F first, then %D: a reply name holding "%D" gets the work directory.
  const FilledCommand extract = BuildExtractCommand("unzip %F -d %D", "R%D.REP", "W\\");
  // After the first step the text is "unzip R%D.REP -d %D"; the second step then fills both %D,
  // the one inside the name included.
  EXPECT_EQ(extract.DosText(), "unzip RW\\.REP -d W\\");
  // The value filled into the door's name stays part of that one name.
  using Kind = CommandPiece::Kind;
  const std::vector<std::pair<Kind, std::string>> pieces = {{Kind::kText, "unzip "},
                                                            {Kind::kName, "RW\\.REP"},
                                                            {Kind::kText, " -d "},
                                                            {Kind::kName, "W\\"}};
  ASSERT_EQ(extract.pieces().size(), pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(extract.pieces()[i].PieceKind, pieces[i].first) << i;
    EXPECT_EQ(extract.pieces()[i].Text, pieces[i].second) << i;
  }
  EXPECT_EQ(BuildCompressCommand("zip -j %F %S", "C:\\W\\P.QWK", "C:\\W\\").DosText(),
            "zip -j C:\\W\\P.QWK C:\\W\\*.*");
}

TEST(FillTemplateTest, CutsTheResultAt255Characters) {
  // The door's names are host paths here: the limit counts the sysop's
  // text only and never cuts a name; what lies beyond the limit goes.
  FilledCommand long_names("zip %F %S" + std::string(300, 'x') + " %F");
  long_names.Fill("%F", CommandPiece::Kind::kName, std::string(200, 'p'));
  long_names.Fill("%S", CommandPiece::Kind::kEveryFile, std::string(200, 'w') + "*.*");
  // The five pieces are "zip ", the first name, a blank, the work files and the run of x. The two
  // filled-in names hold 403 characters and still pass uncut.
  ASSERT_EQ(long_names.pieces().size(), 5u);
  EXPECT_EQ(long_names.pieces()[1].Text, std::string(200, 'p'));
  EXPECT_EQ(long_names.pieces()[3].PieceKind, CommandPiece::Kind::kEveryFile);
  // The template itself was cut to 255 first: "zip %F %S" and 246 x.
  EXPECT_EQ(long_names.pieces()[4].Text, std::string(kCommandLineCap - 9, 'x'));

  std::string value(300, 'v');
  std::string filled = FillTemplate("a %F b %F", "%F", value);
  // The plain string form counts the value too: "a " leaves room for 253 of the 300 v, and the
  // second %F falls outside.
  EXPECT_EQ(filled.size(), kCommandLineCap);
  EXPECT_EQ(filled, ("a " + value).substr(0, kCommandLineCap));
}

TEST(BaudRateTest, FixedPortCodeAboveSevenDecidesElseTheConnectIndex) {
  struct Case {
    // Signed, so a code below zero counts as not above seven and leaves the choice to the index:
    // -1 with index 7 gives 9600.
    int8_t Fixed;
    uint8_t Index;
    uint32_t Rate;
  } cases[] = {
      {9, 5, 38400},
      {8, 13, 19200},
      {7, 10, 7200},
      {0, 0, 110},
      {0, 9, 38400},
      {0, 13, 16800},
      {-1, 7, 9600},
      {-128, 4, 1200},
      {5, 11, 12000},
      {0, 12, 14400},
      // No rate for these codes: 0, which callers treat as "no estimate".
      {10, 5, 0},
      {127, 5, 0},
      {7, 14, 0},
      {0, 255, 0},
  };
  for (const Case& c : cases) {
    // Converted to int so that a failure prints the codes as numbers; 8-bit types would print as
    // characters.
    EXPECT_EQ(BaudRateFromCodes(c.Fixed, c.Index), c.Rate) << int{c.Fixed} << "/" << int{c.Index};
  }
}

TEST(SplitCommandTest, FirstBlankSplitsAndArgumentsAreCutTo99) {
  SplitCommandResult plain = SplitCommand("UNPACK");
  EXPECT_EQ(plain.Program, "UNPACK");
  EXPECT_EQ(plain.Arguments, "");

  SplitCommandResult with_args = SplitCommand("UNPACK -o x.zip");
  EXPECT_EQ(with_args.Program, "UNPACK");
  EXPECT_EQ(with_args.Arguments, "-o x.zip");

  std::string long_args(120, 'a');
  SplitCommandResult cut = SplitCommand("P " + long_args);
  EXPECT_EQ(cut.Arguments, long_args.substr(0, kSwapArgumentCap));

  // Just one blank is used up, and it splits even at position 0, so the program is empty and "P x"
  // is left as arguments.
  SplitCommandResult leading = SplitCommand(" P x");
  EXPECT_EQ(leading.Program, "");
  EXPECT_EQ(leading.Arguments, "P x");
}

}  // namespace
}  // namespace owlgate
