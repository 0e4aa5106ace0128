/*
 * Checks that an uploaded .PDQ or .OLC file turns the caller's subboard memberships into the list
 * of areas it names. A test joins the starting subboards, writes the file into the work directory
 * and calls ApplyOfflineConfig, in that order. It then compares the memberships with the lines
 * shown on the screen, which name only the subboards that changed. Subboards the caller may not
 * access, or that the door does not offer, must stay as they were.
 */
#include "upload/offline_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "upload/offline_config_file.h"
#include "upload/reply_bbs_fixture.h"

namespace owlgate {
namespace {

using ::owlgate::testing::ReplyBbsTest;

const std::string kCaller = "ANN READER";

// Builds a .PDQ file: a header of filler bytes with the flags at 676, low byte first, then the
// tags in fields of fixed size. A shorter tag is padded with NULs; one that fills its field has no
// NUL after it.
std::string Pdq(const std::vector<std::string>& tags, uint16_t flags = kPdqFlagAreaChanges) {
  std::string file(kPdqHeaderSize, 'k');
  file[676] = static_cast<char>(flags & 0xFF);
  file[677] = static_cast<char>(flags >> 8);
  for (const std::string& t : tags) {
    std::string tag = t.substr(0, kPdqTagSize);
    tag.resize(kPdqTagSize, '\0');
    file += tag;
  }
  return file;
}

class OfflineConfigTest : public ReplyBbsTest {
 protected:
  void SetUp() override {
    ReplyBbsTest::SetUp();
    for (const char* name : {"GENERAL", "TECH", "FILES"}) AddSubboard(name);
    AddSubboard(testing::SubboardSetup{"SYSOP", 200});          // the caller may not access it
    AddSubboard(testing::SubboardSetup{"OTHER", 0, 0, false});  // not offered by the door
  }
  void Apply(const std::string& pdq) {
    WriteWork("MYBBS.PDQ", pdq);
    ApplyOfflineConfig(CallerTable(), CallerUser());
  }
  // The order of the names here is the order of the values in each expected vector, including
  // those of the .OLC cases.
  std::vector<bool> Memberships() {
    std::vector<bool> out;
    for (const char* name : {"GENERAL", "TECH", "FILES", "SYSOP", "OTHER"})
      out.push_back(IsMember(name, kCaller));
    return out;
  }
  // The lines after the scanning header.
  std::string Report() {
    // "(no header)" means the configuration was not applied at all, while an empty result means it
    // was applied and changed nothing.
    const std::string screen = ScreenText();
    const std::string head = "Scanning your new configuration...";
    const size_t at = screen.find(head);
    if (at == std::string::npos) return "(no header)";
    std::string rest = screen.substr(at + head.size());
    while (!rest.empty() && rest[0] == '\n') rest.erase(0, 1);
    return rest;
  }
};

// SYSOP stays joined and gets no line: an empty list leaves only what the caller can access.
TEST_F(OfflineConfigTest, NoTagsLeavesEveryAccessibleSubboard) {
  for (const char* name : {"GENERAL", "TECH", "SYSOP"}) Join(name, kCaller);
  Apply(Pdq({}));
  EXPECT_EQ(Memberships(), (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(Report(), "GENERAL... unjoining\nTECH... unjoining");
}

// " general" matches despite the blank and the letter case, but "GEN" must not match GENERAL as a
// prefix. FILES is already joined and gets no line. The trailing "partial" is shorter than a tag
// field and changes nothing.
TEST_F(OfflineConfigTest, JoinsAndLeavesAfterTheTags) {
  Join("TECH", kCaller);
  Join("FILES", kCaller);
  Join("GENERAL", "BOB SENDER");  // another member stays
  Apply(Pdq({" general", "FILES", "OTHER", "SYSOP", "GEN", std::string(21, 'T'), "NOWHERE"}) +
        "partial");
  EXPECT_EQ(Memberships(), (std::vector<bool>{true, false, true, false, false}));
  EXPECT_TRUE(IsMember("GENERAL", "BOB SENDER"));
  // Table order: GENERAL, TECH, FILES, SYSOP.
  EXPECT_EQ(Report(), "GENERAL... joining\nTECH... unjoining");
}

TEST_F(OfflineConfigTest, NothingToChangeShowsOnlyTheHeader) {
  Join("GENERAL", kCaller);
  Apply(Pdq({"GENERAL"}));
  EXPECT_EQ(Report(), "");
  EXPECT_TRUE(IsMember("GENERAL", kCaller));
}

// The first file has other flags than an area change; the second ends at byte 500, before the
// flags at 676. If either were applied, GENERAL and TECH would be left.
TEST_F(OfflineConfigTest, AListThatIsNotASubscriptionChangeIsNotApplied) {
  Join("GENERAL", kCaller);
  Join("TECH", kCaller);
  Apply(Pdq({"FILES"}, 0x0003));
  Apply(Pdq({}, 0).substr(0, 500));  // shorter than its header
  EXPECT_EQ(Memberships(), (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(Report(), "(no header)");
}

TEST_F(OfflineConfigTest, NoFileOrALinkChangesNothing) {
  Join("GENERAL", kCaller);
  ApplyOfflineConfig(CallerTable(), CallerUser());
  ASSERT_TRUE(testing::WriteFileBytes(dir_.File("ELSEWHERE.PDQ"), Pdq({})));
  // The linked file has an empty tag list, so following the link would take the caller out of
  // GENERAL.
  ASSERT_EQ(symlink(dir_.File("ELSEWHERE.PDQ").c_str(), WorkPath("MYBBS.PDQ").c_str()), 0);
  ApplyOfflineConfig(CallerTable(), CallerUser());
  EXPECT_TRUE(IsMember("GENERAL", kCaller));
  EXPECT_EQ(ScreenText(), "");
}

// The inner blocks close each stream before the next step touches the file. truncate then adds 21
// * 5,000,000 = 105,000,000 NUL bytes, a whole number of tag fields, so the appended TECH tag
// starts on a field edge. Joining TECH shows that the empty tags are read past and do not end the
// list.
TEST_F(OfflineConfigTest, AHundredMegabytesOfTagsEndInBoundedTime) {
  {
    std::ofstream out(WorkPath("MYBBS.PDQ"), std::ios::binary);
    out << Pdq({});
  }
  // Sparse: 100 MB of NUL tags after the header, then one real tag.
  ASSERT_EQ(truncate(WorkPath("MYBBS.PDQ").c_str(), kPdqHeaderSize + 21 * 5'000'000), 0);
  {
    std::ofstream out(WorkPath("MYBBS.PDQ"), std::ios::binary | std::ios::app);
    out << Pdq({"TECH"}).substr(kPdqHeaderSize);
  }
  const auto start = std::chrono::steady_clock::now();
  ApplyOfflineConfig(CallerTable(), CallerUser());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(IsMember("TECH", kCaller));
  EXPECT_LT(seconds, 20);
}

// The .OLC text form in place of a .PDQ: both global section names, any
// letter case, blanks around '=' and in brackets, LF or CR LF lines.
struct OlcCase {
  const char* What;
  std::string Olc;
  std::vector<bool> Memberships;  // GENERAL, TECH, FILES, SYSOP, OTHER
  std::string Report;
};

// GoogleTest calls this to print a case in its messages; without it the struct would appear as raw
// bytes.
void PrintTo(const OlcCase& c, std::ostream* os) { *os << c.What; }

class OlcTest : public OfflineConfigTest, public ::testing::WithParamInterface<OlcCase> {};

TEST_P(OlcTest, AppliesTheSectionsAsTheWantedAreas) {
  const OlcCase& c = GetParam();
  // TECH is there to be left or kept as each case asks. SYSOP is out of the caller's reach, so
  // every case expects it still joined, named in the file or not.
  Join("TECH", kCaller);
  Join("SYSOP", kCaller);
  WriteWork("MYBBS.OLC", c.Olc);
  ImportSummary summary;
  ApplyOfflineConfig(CallerTable(), CallerUser(), &summary);
  EXPECT_EQ(Memberships(), c.Memberships);
  EXPECT_EQ(Report(), c.Report);
  // The dots keep the two counts apart: "joining" alone is also found inside "unjoining". The
  // first case gives 2 joined and 1 left, and "(no header)" gives 0 for both.
  auto count = [&](const std::string& word) {
    int n = 0;
    for (size_t at = c.Report.find(word); at != std::string::npos; at = c.Report.find(word, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(summary.joined(), count("... joining"));
  EXPECT_EQ(summary.left(), count("... unjoining"));
}

// In the second case "[Tech]" has no line end and still counts, so TECH is kept. In the last one
// AreaChanges stands under [GENERAL] and not in a global section, so nothing is applied.
INSTANTIATE_TEST_SUITE_P(
    Olc, OlcTest,
    ::testing::Values(
        OlcCase{"configuration section",
                "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n\r\n[GENERAL]\r\n"
                "Scan = All\r\n[FILES]\r\n[OTHER]\r\n[SYSOP]\r\n[NOWHERE]\r\n",
                {true, false, true, true, false},
                "GENERAL... joining\nTECH... unjoining\nFILES... joining"},
        OlcCase{"information section, other spellings",
                "[global mail host information]\nareachanges=on\n[ general ]\nscan=personal\n"
                "[Tech]",
                {true, true, false, true, false},
                "GENERAL... joining"},
        OlcCase{"TRUE and tabs",
                "[ Global Mail Host Configuration ]\r\n\tAREACHANGES\t=  TRUE \r\n",
                {false, false, false, true, false},
                "TECH... unjoining"},
        OlcCase{"area changes off",
                "[Global Mail Host Configuration]\r\nAreaChanges = OFF\r\n[GENERAL]\r\n",
                {false, true, false, true, false},
                "(no header)"},
        OlcCase{"no global section",
                "[GENERAL]\r\nAreaChanges = ON\r\n",
                {false, true, false, true, false},
                "(no header)"}),
    [](const ::testing::TestParamInfo<OlcCase>& info) {
      // Test names may hold no blanks or commas, so only letters and digits are kept: "TRUE and
      // tabs" becomes "TRUEandtabs". The names must still differ after that.
      std::string name;
      for (const char* p = info.param.What; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name.push_back(*p);
      return name;
    });

TEST_F(OfflineConfigTest, APdqIsReadBeforeAnOlc) {
  WriteWork("MYBBS.OLC", "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n[FILES]\r\n");
  Apply(Pdq({"GENERAL"}));
  EXPECT_EQ(Memberships(), (std::vector<bool>{true, false, false, false, false}));
}

}  // namespace
}  // namespace owlgate
