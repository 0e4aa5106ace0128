// Whose reply packet a local upload found: the names its replies give, and
// the decision that leaves another caller's packet alone.
#include "upload/reply_owner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/user_file.h"
#include "common/door_flags.h"
#include "door/door_config.h"
#include "packet/bluewave_reply_records.h"
#include "platform/screen.h"
#include "support/test_util.h"
#include "upload/reply_bbs_fixture.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

using ::owlgate::testing::Padded;
using ::owlgate::testing::ReadFileBytes;
using ::owlgate::testing::ReplyBbsTest;
using Names = std::vector<std::string>;

// Byte 0xE3 ends a line of QWK message text, where a plain text file would have a line break. The
// default text and the "From:" cases depend on it to mark where a line stops.
const std::string kEnd = "\xE3";

// A QWK reply: header block and text blocks. `count` overrides the block
// count field.
std::string QwkReply(const std::string& from, const std::string& text = "Hi" + kEnd,
                     const std::string& count = "") {
  std::string body = text;
  // Rounds the text up to whole 128-byte blocks, padded with spaces. The default text of 3 bytes
  // gives (3 + 127) / 128 * 128 = 128; a text of exactly 128 bytes would gain no extra block.
  body.resize((body.size() + 127) / 128 * 128, ' ');
  std::string h(128, ' ');
  h.replace(21, 25, Padded("ALL", 25));
  h.replace(46, 25, Padded(from, 25));
  h.replace(71, 25, Padded("Subject", 25));
  // The count includes the header block, so a reply with one text block says 2. A `count` passed
  // in goes into the field as given, which lets a case claim more blocks than the string holds.
  h.replace(116, 6, Padded(count.empty() ? std::to_string(1 + body.size() / 128) : count, 6));
  h[123] = 1;
  return h + body;
}

// Builds one encoded .UPI record. The buffer is sized to the full record before encoding, so
// records can be joined with + and still start at the right offsets.
std::string Upi(const std::string& from) {
  UpiRecord r;
  r.From = from;
  r.To = "All";
  r.FileName = "00000.MSG";
  r.AreaTag = "GENERAL";
  std::vector<uint8_t> b(kUpiRecordSize);
  EncodeUpiRecord(r, b);
  return std::string(b.begin(), b.end());
}

// Like Upi(), for a .UPL record. `attr` replaces the default reply attribute rather than adding to
// it, so passing kUplAttrInactive gives a record without kUplAttrReply.
std::string Upl(const std::string& from, uint16_t attr = kUplAttrReply) {
  UplRecord r;
  r.From = from;
  r.To = "All";
  r.MsgAttr = attr;
  r.FileName = "00000.MSG";
  r.EchoTag = "GENERAL";
  std::vector<uint8_t> b(kUplRecordSize);
  EncodeUplRecord(r, b);
  return std::string(b.begin(), b.end());
}

// One reply index and what must be read from it. Login is used only for kUpl, and there a
// non-empty login comes first in Want, ahead of the names in the records.
struct OwnerCase {
  const char* What;
  ReplyIndexKind Kind;
  std::string Login;    // .UPL header's login name
  std::string Records;  // what follows the index's header
  Names Want;           // the names read, in order
  bool Others;          // another caller's packet
};

class ReplyOwnerTest : public ReplyBbsTest {
 protected:
  // Writes the index of `c` into the work directory and opens it as the
  // unpack step leaves it; returns where its records start.
  int64_t Open(const OwnerCase& c) {
    std::string file;
    std::string name = "MYBBS.MSG";
    if (c.Kind == ReplyIndexKind::kQwkMessages) {
      file = Padded("MYBBS", 128);
    } else if (c.Kind == ReplyIndexKind::kUpi) {
      file = std::string(kUpiHeaderSize, 'h');
      name = "MYBBS.UPI";
    } else {
      UplHeader h;
      h.LoginName = c.Login;
      std::vector<uint8_t> b(kUplHeaderSize);
      EncodeUplHeader(h, b);
      file.assign(b.begin(), b.end());
      // The login name is checked through index_.Upl, which has to be filled here because
      // OpenReplyIndex is given only the name, kind and offset. Decoding the encoded bytes gives
      // the header as it would be read from a file.
      index_.Upl = DecodeUplHeader(b);
      name = "MYBBS.UPL";
    }
    // Taken while `file` holds just the header, so its size is the offset of the first record: 128
    // for QWK.
    const auto records_at = static_cast<int64_t>(file.size());
    WriteWork(name, file + c.Records);
    EXPECT_NO_FATAL_FAILURE(OpenReplyIndex(name, c.Kind, records_at));
    return records_at;
  }
};

// The fixture's caller is Ann Reader.
TEST_F(ReplyOwnerTest, APacketNamingOnlyOthersIsAnotherCallers) {
  // The wanted names show how the reading works. A repeated name is listed once, whatever its
  // case, and reading stops at the caller's own name, so SAM ITO is missing from the mixed case. A
  // From: line in the text replaces the header's name. The reply claiming 99 blocks (12672 bytes)
  // has only 256, so it names nobody. A withdrawn reply and an empty login are skipped too, and an
  // index without names is not another caller's.
  const std::vector<OwnerCase> cases = {
      {"QWK, the caller's replies",
       ReplyIndexKind::kQwkMessages,
       "",
       QwkReply("ANN READER") + QwkReply("ANN READER"),
       {"ANN READER"},
       false},
      {"QWK, another caller's replies",
       ReplyIndexKind::kQwkMessages,
       "",
       QwkReply("ROBIN HALE") + QwkReply("ROBIN HALE"),
       {"ROBIN HALE"},
       true},
      {"QWK, two other callers",
       ReplyIndexKind::kQwkMessages,
       "",
       QwkReply("ROBIN HALE") + QwkReply("SAM ITO"),
       {"ROBIN HALE", "SAM ITO"},
       true},
      {"QWK, mixed: one of them the caller's",
       ReplyIndexKind::kQwkMessages,
       "",
       QwkReply("ROBIN HALE") + QwkReply("ANN READER") + QwkReply("SAM ITO"),
       {"ROBIN HALE", "ANN READER"},
       false},
      {"QWK, a From: line naming the caller",
       ReplyIndexKind::kQwkMessages,
       "",
       QwkReply("ROBIN HALE", "From: Ann Reader" + kEnd + "Hi" + kEnd),
       {"Ann Reader"},
       false},
      {"QWK, a From: line naming another",
       ReplyIndexKind::kQwkMessages,
       "",
       QwkReply("ANN READER", "From: Robin Hale" + kEnd + "Hi" + kEnd),
       {"Robin Hale"},
       true},
      {"QWK, only the packet header", ReplyIndexKind::kQwkMessages, "", "", {}, false},
      {"QWK, a block count past the end after another's reply",
       ReplyIndexKind::kQwkMessages,
       "",
       QwkReply("ROBIN HALE") + QwkReply("ANN READER", "Hi" + kEnd, "99"),
       {"ROBIN HALE"},
       true},
      {"UPI, another caller's",
       ReplyIndexKind::kUpi,
       "",
       Upi("robin hale") + Upi("Robin Hale"),
       {"robin hale"},
       true},
      {"UPI, the caller's", ReplyIndexKind::kUpi, "", Upi("ann reader"), {"ann reader"}, false},
      {"UPL, another's login and no replies",
       ReplyIndexKind::kUpl,
       "Robin Hale",
       "",
       {"Robin Hale"},
       true},
      {"UPL, the caller's login, another's reply",
       ReplyIndexKind::kUpl,
       "Ann Reader",
       Upl("Robin Hale"),
       {"Ann Reader"},
       false},
      {"UPL, the caller's only reply withdrawn",
       ReplyIndexKind::kUpl,
       "",
       Upl("Ann Reader", kUplAttrInactive) + Upl("Robin Hale"),
       {"Robin Hale"},
       true},
      {"UPL, nobody named", ReplyIndexKind::kUpl, "", "", {}, false},
  };
  for (const OwnerCase& c : cases) {
    const bool qwk = c.Kind == ReplyIndexKind::kQwkMessages;
    const PacketType type = qwk ? kPacketQwk : kPacketBlueWave;
    const int64_t records_at = Open(c);
    EXPECT_EQ(ReplyIndexNames(index_, "Ann Reader"), c.Want) << c.What;
    // Reading the names must put the file position back, or the import would miss replies. The
    // second read below also needs this to get the same names.
    EXPECT_EQ(index_.File.Tell(), records_at) << c.What << ": the import reads on from here";
    EXPECT_EQ(NamesOnlyOthers(ReplyIndexNames(index_, "Ann Reader"), "Ann Reader"), c.Others)
        << c.What;

    // A local session says so and waits for a key; a remote one never
    // asks, its packet came on the caller's own line.
    Flags().RemoteActive = true;
    // No key is queued yet, so this call has to return without reading one, even for a packet that
    // names only others.
    EXPECT_FALSE(LeftForAnotherCaller(type, index_, CallerUser().Name)) << c.What;
    Flags().RemoteActive = false;
    // Clears the notice of an earlier case, which the search below would otherwise find.
    platform::GetLocalScreen().Clear();
    keyboard_.Push("k");
    EXPECT_EQ(LeftForAnotherCaller(type, index_, CallerUser().Name), c.Others) << c.What;
    EXPECT_EQ(ScreenText().find(std::string(qwk ? "MYBBS.REP" : "MYBBS.NEW") +
                                " in the upload directory holds another caller's replies.\n It "
                                "was left there for them; nothing was posted. Press any key.") !=
                  std::string::npos,
              c.Others)
        << c.What << "\n"
        << ScreenText();
    // The one key pushed above shows whether the call waited: it is gone after the notice and
    // still queued when there was none. The loop below then removes it, so it cannot answer for
    // the next case.
    EXPECT_EQ(keyboard_.KeyReady(), !c.Others) << c.What;
    while (keyboard_.KeyReady()) keyboard_.ReadKey();
    // Closes the index for all three kinds, before the next case writes and opens its own.
    CloseQwkReply(index_);
  }
}

// A name cut to the 25 characters of a QWK header is still the caller's.
TEST(ReplyOwnerNamesTest, NamesOnlyOthers) {
  const std::string longer = "Maximiliana Wolkenstein-Rhee";  // 28 characters
  // The cut works in one direction. A given name of 25 characters matches a longer caller name
  // that starts with it, but the 28-character name does not match a caller whose name is the
  // 25-character form. "ANN READ" is also a beginning of the caller's name, yet at 8 characters it
  // was not cut by the field and counts as someone else.
  const struct {
    Names Given;
    std::string Caller;
    bool Others;
  } cases[] = {
      {{}, "Ann Reader", false},
      {{"ANN READER"}, "Ann Reader", false},
      {{"Robin Hale"}, "Ann Reader", true},
      {{"Robin Hale", "ann reader"}, "Ann Reader", false},
      {{"ANN READ"}, "Ann Reader", true},
      {{longer.substr(0, 25)}, longer, false},
      {{longer}, longer.substr(0, 25), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesOnlyOthers(c.Given, c.Caller), c.Others)
        << c.Caller << " / " << (c.Given.empty() ? "" : c.Given[0]);
  }
}

}  // namespace
}  // namespace owlgate
