// owlgate-bbs post: one SaveMessage, the text from standard input.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bbsdata/dates.h"
#include "bbsdata/subboard_list.h"
#include "msgbase/base_repair.h"
#include "msgbase/message_base.h"
#include "msgbase/message_save.h"
#include "platform/console.h"
#include "sharedfile/file_error_trap.h"
#include "terminal/cp437_utf8.h"
#include "tools/bbs/bbs_tool.h"

namespace owlgate::bbstool {
namespace {

// Lines split at LF (a CR before it dropped); a final line without LF
// counts. Longer lines are wrapped into 255-character pieces, so nothing of
// the text is lost.
std::vector<std::string> SplitBody(const std::string& body) {
  // An empty body gives no lines, which RunPost refuses. A body of a single LF gives one empty
  // line and is accepted.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The body runs at least once, so an empty line is kept as one empty string. With a limit of
    // 255, a line of 600 characters gives pieces of 255, 255 and 90, and one of exactly 255 gives
    // a single piece.
    do {
      lines.push_back(line.substr(0, kMaxLineLength));
      line.erase(0, std::min(line.size(), kMaxLineLength));
    } while (!line.empty());
    // Steps over the LF. After a last line without one, start is past the end and the loop stops.
    start = end + 1;
  }
  return lines;
}

// After a save into `name` was cut off by `error`: the base repaired, then
// whether the message `h` (as far as the save filled it in) is in it.
// Exit code 0 when it is, else 1; the operator is told either way.
int ReportCutOffPost(const std::string& name, const MessageHeader& h,
                     const SharedFileError& error) {
  const std::string what =
      error.Code.Text() + (error.Write ? " writing " : " reading ") + error.Path;
  bool saved = false;
  const bool mended = MendCutOffSave(name, h, saved);
  if (saved) {
    platform::OperatorMessage("owlgate-bbs post: " + what +
                              " at the end of the save; the base of " + name +
                              " was mended and holds the message");
    std::printf("Saved message %d in %s\n", static_cast<int>(h.Number), name.c_str());
    return 0;
  }
  platform::OperatorMessage("owlgate-bbs post: " + what + "; nothing was saved" +
                            (mended
                                 ? " and the base of " + name + " was mended"
                                 : "; the base of " + name + " needs owlgate-bbs check --repair"));
  return 1;
}

}  // namespace

// The subboard named exactly, else in upper case (names are stored so).
const SubboardEntry* LookUpSubboard(const std::string& name) {
  // Tries the name as given, then with a to z raised: "tech" is looked up as "tech" and then as
  // "TECH". Other bytes stay unchanged.
  for (const std::string& n : {name, [&] {
                                 std::string u = name;
                                 for (char& c : u)
                                   if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                                 return u;
                               }()}) {
    const SubboardEntry* e = FindSubboard(n);
    // Comparing the name again accepts only an entry spelled exactly like the candidate, whatever
    // match the lookup made.
    if (e != nullptr && e->Name == n) return e;
  }
  return nullptr;
}

int RunPost(const std::vector<std::string>& words) {
  Arguments a;
  std::string error;
  if (!ParseArguments(words, {"from", "to", "subject"}, a, error) || a.Positional.size() != 2 ||
      !a.Flags.empty() || a.Option("from") == nullptr) {
    platform::OperatorMessage(
        "usage: owlgate-bbs post DIR SUBBOARD --from NAME [--to NAME] [--subject TEXT]" +
        (error.empty() ? std::string() : " (" + error + ")"));
    return 2;
  }
  const std::string body((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  // Names, subject and text come from a UTF-8 terminal; the base holds
  // code page 437.
  struct {
    std::string From, To, Subject, Body;
  } stored;
  const std::string* to = a.Option("to");
  const std::string* subject = a.Option("subject");
  const struct {
    const char* What;
    std::string Text;
    std::string* Out;
  } texts[] = {{"--from", *a.Option("from"), &stored.From},
               {"--to", to != nullptr ? *to : "All", &stored.To},
               {"--subject", subject != nullptr ? *subject : "", &stored.Subject},
               {"the text", body, &stored.Body}};
  for (const auto& t : texts) {
    std::string bad;
    if (!Utf8ToCp437(t.Text, *t.Out, &bad)) {
      platform::OperatorMessage(
          std::string("owlgate-bbs post: ") + t.What + " holds " +
          (Utf8SequenceLength(static_cast<uint8_t>(bad[0])) == bad.size() && bad.size() > 1
               ? "\"" + bad + "\", which code page 437 does not have"
               : "bytes that are not UTF-8"));
      return 1;
    }
  }
  const std::vector<std::string> lines = SplitBody(stored.Body);
  if (lines.empty()) {
    platform::OperatorMessage("owlgate-bbs post: the message text on standard input is empty");
    return 1;
  }
  if (lines.size() > static_cast<size_t>(kLineListCapacity)) {
    platform::OperatorMessage("owlgate-bbs post: the text has " + std::to_string(lines.size()) +
                              " lines; a message holds at most " +
                              std::to_string(kLineListCapacity));
    return 1;
  }
  MessageBase base;
  const std::string name =
      OpenSubboardBaseIn(base, "post", a.Positional[0], a.Positional[1], kBasePartAll);
  if (name.empty()) return 1;
  MessageHeader h;
  h.From = stored.From;
  h.To = stored.To;
  h.Subject = stored.Subject;
  uint8_t date[3];
  uint8_t time[2];
  GetDateBytes(date);
  GetTimeBytes(time);
  h.Year = date[0];
  h.Month = date[1];
  h.Day = date[2];
  h.Hour = time[0];
  h.Minute = time[1];
  LineList list;
  for (const std::string& l : lines) list.Append(l);
  int32_t r = 0;
  try {
    const SharedFileErrorTrap trap;
    r = SaveMessage(base, list, h);
  } catch (const SharedFileError& error) {
    // The save stopped at a read or write that failed for good (a full
    // disk, an I/O error), with nothing more written. Closing gives back
    // the locks it held; the base is then mended as check --repair would,
    // which completes the message when only its count was missing.
    CloseMessageBase(base);
    return ReportCutOffPost(name, h, error);
  }
  CloseMessageBase(base);
  if (r == 0) {
    platform::OperatorMessage("owlgate-bbs post: the message base of " + name +
                              " could not be locked; nothing was saved");
    return 1;
  }
  std::printf("Saved message %d in %s\n", static_cast<int>(h.Number), name.c_str());
  return 0;
}

}  // namespace owlgate::bbstool
