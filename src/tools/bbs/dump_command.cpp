// owlgate-bbs dump: every header field and the expanded text of each
// message of one subboard, in message-number order; beside the replyTo
// DateKey, the number of the message it names. The stored code page
// 437 text is shown as UTF-8 (plain and --json); --raw prints the bytes as
// stored.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/subboard_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_text.h"
#include "platform/console.h"
#include "terminal/cp437_utf8.h"
#include "tools/bbs/bbs_tool.h"

namespace owlgate::bbstool {
namespace {

// Keeps the record number beside the header, because sorting by message number loses the position
// in the file.
struct Found {
  int32_t Record;
  MessageHeader Header;
};

// Reads the header records one after another from 1 and follows no links, so a message that the
// links no longer reach is still dumped. Only the status byte decides whether a record counts as
// in use.
std::vector<Found> InUseHeaders(MessageBase& base) {
  std::vector<Found> out;
  const int32_t n = HeaderRecordCount(base);
  for (int32_t r = 1; r <= n; ++r) {
    MessageHeader h;
    ReadHeaderRecord(base, r, h);
    if (h.Status != kRecordStatusFree) out.push_back({r, h});
  }
  // Being stable, the sort leaves messages with the same number in record order: if records 3 and
  // 7 both carry number 12, record 3 comes first.
  std::stable_sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    return a.Header.Number < b.Header.Number;
  });
  return out;
}

// Takes stored code page 437 bytes and returns a quoted JSON string. The loop variable is unsigned
// so that bytes from 0x80 up compare as large values; as a negative char they would pass the test
// for control characters.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += Cp437ByteToUtf8(c);
    }
  }
  return out + "\"";
}

// Value is wide enough for the header fields of differing integer types, so one print format
// serves them all. Name points at a string literal and owns nothing.
struct Field {
  const char* Name;
  long long Value;
};

// The order here is the order of output in both formats, and the names become the JSON keys.
// DumpPlain also looks for "replyTo" by name, so renaming it here alone would drop the message
// number from the plain dump.
std::vector<Field> NumericFields(const MessageHeader& h, int32_t record) {
  return {{"record", record},
          {"status", h.Status},
          {"number", h.Number},
          {"dateKey", h.DateKey},
          {"numberLink", h.NumberLink},
          {"dateKeyLink", h.DateKeyLink},
          {"firstBlock", h.FirstBlock},
          {"year", h.Year},
          {"month", h.Month},
          {"day", h.Day},
          {"hour", h.Hour},
          {"minute", h.Minute},
          {"replyCount", h.ReplyCount},
          {"prevNumber", h.PrevNumber},
          {"nextNumber", h.NextNumber},
          {"nextRecord", h.NextRecord},
          {"threadPrev", h.ThreadPrev},
          {"threadNext", h.ThreadNext},
          {"threadFirst", h.ThreadFirst},
          {"threadLast", h.ThreadLast},
          {"replyTo", h.ReplyTo},
          {"recipientPrev", h.RecipientPrev},
          {"recipientNext", h.RecipientNext},
          {"recipientNextRecord", h.RecipientNextRecord}};
}

// The description is text and does not fit a Field, so each dump prints it separately.
std::vector<Field> BaseFields(const BaseHeader& b) {
  return {{"accessLevel", b.AccessLevel},
          {"accessFlags", b.AccessFlags},
          {"compress", b.Compress},
          {"count", b.Count},
          {"highestNumber", b.HighestNumber},
          {"firstNumber", b.FirstNumber},
          {"lastNumber", b.LastNumber},
          {"netZone", b.NetZone},
          {"netNet", b.NetNet},
          {"netNode", b.NetNode},
          {"postFlags", b.PostFlags}};
}

// Stored text as the terminal shows it: UTF-8, or the bytes as stored.
std::string Shown(const std::string& stored, bool raw) {
  return raw ? stored : Cp437ToUtf8(stored);
}

// The number of the message `h` replies to, found by its DateKey; 0 when
// it replies to none or to a message the base does not hold.
int32_t RepliedToNumber(MessageBase& base, const MessageHeader& h) {
  // A ReplyTo of 0 means no reply and is tested first, so no lookup is made for it.
  MessageHeader answered;
  if (h.ReplyTo == 0 || FindMessageHeader(base, HeaderKey::kDateKey, h.ReplyTo, answered) == 0)
    return 0;
  return answered.Number;
}

// "replyTo: <DateKey>" with the number of the message it names beside it.
std::string ReplyToText(MessageBase& base, const MessageHeader& h) {
  // Gives one of three forms: "0" for no reply, "57 (message 12)" when the DateKey is found, and
  // "57 (no such message)" when it is not.
  std::string text = std::to_string(h.ReplyTo);
  if (h.ReplyTo == 0) return text;
  const int32_t number = RepliedToNumber(base, h);
  return text + (number == 0 ? " (no such message)" : " (message " + std::to_string(number) + ")");
}

void DumpPlain(MessageBase& base, const std::string& name, const std::vector<Found>& all,
               bool raw) {
  const BaseHeader& b = base.Header;
  std::printf("Subboard %s: %s\n", name.c_str(), Shown(b.Description, raw).c_str());
  for (const Field& f : BaseFields(b)) std::printf("  %s: %lld\n", f.Name, f.Value);
  for (const Found& m : all) {
    std::printf("\nMessage %d\n", static_cast<int>(m.Header.Number));
    for (const Field& f : NumericFields(m.Header, m.Record)) {
      // The string_view makes this compare characters; comparing the bare pointers would compare
      // addresses.
      if (std::string_view(f.Name) == "replyTo") {
        std::printf("  %s: %s\n", f.Name, ReplyToText(base, m.Header).c_str());
      } else {
        std::printf("  %s: %lld\n", f.Name, f.Value);
      }
    }
    std::printf("  from: %s\n  to: %s\n  subject: %s\n", Shown(m.Header.From, raw).c_str(),
                Shown(m.Header.To, raw).c_str(), Shown(m.Header.Subject, raw).c_str());
    LineList text;
    ReadMessageText(base, m.Header.FirstBlock, text, true);
    std::printf("  text: %d lines\n", text.Count());
    for (const std::string& stored : text) {
      const std::string line = Shown(stored, raw);
      // Written by length and not as a C string, so a zero byte inside a line does not cut it
      // short.
      std::fwrite("  | ", 1, 4, stdout);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    }
  }
}

// Builds the whole document in memory and writes it once at the end, so memory use grows with the
// text of the base. Numbers go in bare, while text passes through Json for quoting and conversion.
void DumpJson(MessageBase& base, const std::string& name, const std::vector<Found>& all) {
  const BaseHeader& b = base.Header;
  std::string out = "{\"subboard\":" + Json(name) + ",\"description\":" + Json(b.Description);
  for (const Field& f : BaseFields(b))
    out += ",\"" + std::string(f.Name) + "\":" + std::to_string(f.Value);
  out += ",\"messages\":[";
  bool first = true;
  for (const Found& m : all) {
    // The separator goes before each message, which leaves no trailing comma; with no messages the
    // array is just a line break.
    out += first ? "\n{" : ",\n{";
    first = false;
    bool first_field = true;
    for (const Field& f : NumericFields(m.Header, m.Record)) {
      if (!first_field) out += ",";
      first_field = false;
      out += "\"" + std::string(f.Name) + "\":" + std::to_string(f.Value);
    }
    // Here 0 covers both no reply and a message not found; the replyTo field tells them apart,
    // being 0 only in the first case.
    out += ",\"replyToNumber\":" + std::to_string(RepliedToNumber(base, m.Header));
    out += ",\"from\":" + Json(m.Header.From) + ",\"to\":" + Json(m.Header.To) +
           ",\"subject\":" + Json(m.Header.Subject) + ",\"lines\":[";
    LineList text;
    ReadMessageText(base, m.Header.FirstBlock, text, true);
    for (int i = 0; i < text.Count(); ++i) out += (i ? "," : "") + Json(text[i]);
    out += "]}";
  }
  out += "\n]}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

// Returns 2 for wrong arguments, 1 when the base does not open and 0 after a dump.
int RunDump(const std::vector<std::string>& words) {
  Arguments a;
  std::string error;
  // One flag is allowed if it is json or raw, otherwise none. Both together make two and are
  // refused, as is an unknown flag, alone or beside a known one.
  if (!ParseArguments(words, {}, a, error) || a.Positional.size() != 2 ||
      a.Flags.size() > ((a.Has("json") || a.Has("raw")) ? 1u : 0u)) {
    platform::OperatorMessage("usage: owlgate-bbs dump DIR SUBBOARD [--json | --raw]");
    return 2;
  }
  MessageBase base;
  const std::string name = OpenSubboardBaseIn(base, "dump", a.Positional[0], a.Positional[1],
                                              kBasePartHeaders | kBasePartText);
  // An empty name is how OpenSubboardBaseIn signals failure, so nothing may be read from the base
  // before this test.
  if (name.empty()) return 1;
  const std::vector<Found> all = InUseHeaders(base);
  if (a.Has("json"))
    DumpJson(base, name, all);
  else
    DumpPlain(base, name, all, a.Has("raw"));
  return 0;
}

}  // namespace owlgate::bbstool
