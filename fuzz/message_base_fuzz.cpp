// A damaged message base: the input is a list of edits applied to the
// sample BBS's GENERAL base (.HDR, .MSG, .MBR), which then goes through the
// new-mail scan and both packet writers, as a download would. Before that,
// the base's new messages are walked each way the download walks them
// (the scan's walk, a writer's after the scan, a writer's alone), and each
// must hand over what looking up every number hands over. Then a reply to
// one of its messages is saved into it (the thread linking follows whatever
// the damaged fields say, and must end), and the thread rebuild of the
// repair, run twice, changes nothing the second time.
//
// Edit (repeated to the end of the input):
//   0 u8   file: 0 .HDR, 1 .MSG, 2 .MBR (mod 3)
//   1 u8   what: 0 overwrite, 1 cut the file, 2 append (mod 3)
//   2 u32  offset, taken mod (file size + 256) (for a cut: mod size + 1)
//   6 u8   n, then n bytes to write (none for a cut)
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/bytes.h"
#include "download/bbs_mail_store.h"
#include "download/bluewave_writer.h"
#include "download/download_cycle.h"
#include "download/mail_store.h"
#include "download/new_messages.h"
#include "download/packet_progress.h"
#include "download/qwk_writer.h"
#include "download/reply_links.h"
#include "download/scan.h"
#include "fuzz_support.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_save.h"
#include "msgbase/message_text.h"
#include "msgbase/thread_check.h"

namespace owlgate::fuzz::message_base {

inline void ApplyEdits(SampleBbs& bbs, const uint8_t* data, size_t size) {
  const char* names[] = {"MSGS/GENERAL.HDR", "MSGS/GENERAL.MSG", "MSGS/GENERAL.MBR"};
  std::string files[3];
  for (int i = 0; i < 3; ++i) files[i] = bbs.Snapshot(names[i]);
  size_t at = 0;
  while (at + 7 <= size) {
    std::string& f = files[data[at] % 3];
    const int what = data[at + 1] % 3;
    const uint32_t raw = GetU32(Bytes(data + at + 2, 4), 0);
    const size_t n = data[at + 6];
    at += 7;
    if (what == 1) {
      f.resize(raw % (f.size() + 1));
      continue;
    }
    const size_t len = n < size - at ? n : size - at;
    const std::string bytes(reinterpret_cast<const char*>(data + at), len);
    at += len;
    if (what == 2) {
      f += bytes;
    } else {
      const size_t offset = raw % (f.size() + 256);
      if (f.size() < offset + len) f.resize(offset + len, '\0');
      f.replace(offset, len, bytes);
    }
  }
  for (int i = 0; i < 3; ++i) bbs.Replace(names[i], files[i]);
}

// One message as a walk hands it over: the header fields the writers use
// and its text.
struct WalkedMessage {
  MailHeader Header;
  std::vector<std::string> Lines;
  std::string Text;  // the same lines as one text, each ended by CR
  ReplyLinks Links;  // what FindReplyLinks finds for it

  bool operator==(const WalkedMessage& o) const {
    auto fields = [](const MailHeader& h) {
      return std::tie(h.Number, h.DateKey, h.ReplyToKey, h.ThreadNextKey, h.From, h.To, h.Subject,
                      h.Hour, h.Minute, h.Year, h.Month, h.Day);
    };
    return fields(Header) == fields(o.Header) && Lines == o.Lines && Text == o.Text &&
           Links.RepliedTo == o.Links.RepliedTo && Links.FirstReply == o.Links.FirstReply;
  }
};

// The messages of `name` above `after` up to `last` (by default the
// caller's lastread and the base's last number), walked each way.
struct WalkRuns {
  bool Opened = false;
  std::vector<WalkedMessage> Lookups;      // every number looked up
  std::vector<WalkedMessage> Scan;         // the scan's walk (may restart)
  std::vector<WalkedMessage> Writer;       // a writer's, after the scan
  std::vector<WalkedMessage> WriterAlone;  // a writer's with no scan before
  // The same two with the walk from the lastread on taken on any base,
  // however small.
  std::vector<WalkedMessage> ScanAbove;
  std::vector<WalkedMessage> WriterAbove;
  WalkResult ScanResult = WalkResult::kNotWalked;
  WalkResult ScanAboveResult = WalkResult::kNotWalked;

  bool Agree() const {
    return Scan == Lookups && Writer == Lookups && WriterAlone == Lookups && ScanAbove == Lookups &&
           WriterAbove == Lookups;
  }
};

inline WalkRuns WalkEveryWay(const std::string& name, std::optional<int32_t> after = {},
                             std::optional<int32_t> last = {}) {
  WalkRuns runs;
  std::unique_ptr<MailStore> store = MakeBbsMailStore(CallerUser());
  std::unique_ptr<MailStore> alone = MakeBbsMailStore(CallerUser());
  std::unique_ptr<MailStore> above = MakeBbsMailStore(CallerUser(), /*walk_above_from=*/0);
  store->LoadSubboards();
  alone->LoadSubboards();
  above->LoadSubboards();
  auto walk = [&](MailStore& from, std::vector<WalkedMessage>& out, auto&& how) {
    std::unique_ptr<MailBase> base = from.Open(name, /*with_text=*/true);
    if (!base) return;
    runs.Opened = true;
    int32_t lastread = 0;
    if (!after && !base->FindCaller(lastread)) return;
    const int32_t a = after.value_or(lastread);
    const int32_t l = last.value_or(base->LastNumber());
    const std::function<bool(const MailHeader&)> visit = [&](const MailHeader& h) {
      out.push_back({h, {}, {}, FindReplyLinks(*base, h)});
      base->ReadText(out.back().Lines);
      base->ReadTextBytes('\r', out.back().Text);
      return true;
    };
    how(*base, a, l, visit);
  };
  // The lookups' texts come from ReadMessageText, the line-list reader the
  // rest of the door uses, not from the walk's windowed one, and their
  // reply links from FindMessageHeader on the file, not from the walk's
  // DateKey snapshot.
  walk(*store, runs.Lookups, [&](MailBase& b, int32_t a, int32_t l, const auto&) {
    MessageBase base;  // the same files, read directly
    if (!OpenMessageBase(base, name, kBasePartAll)) return;
    LookUpNewMessages(b, a, l, a, [&](const MailHeader& h) {
      MessageHeader found;
      LineList list;
      if (FindMessageHeader(base, HeaderKey::kNumber, h.Number, found) != 0 &&
          found.FirstBlock != 0)
        ReadMessageText(base, found.FirstBlock, list, /*new_list=*/true);
      ReplyLinks links;
      const auto key = [](uint32_t k) { return static_cast<int32_t>(k); };
      if (h.ReplyToKey != 0 && h.ReplyToKey != h.DateKey &&
          FindMessageHeader(base, HeaderKey::kDateKey, key(h.ReplyToKey), found) != 0)
        links.RepliedTo = found.Number;
      if (h.ThreadNextKey != 0 && h.ThreadNextKey != h.DateKey &&
          FindMessageHeader(base, HeaderKey::kDateKey, key(h.ThreadNextKey), found) != 0 &&
          static_cast<uint32_t>(found.ReplyTo) == h.DateKey)
        links.FirstReply = found.Number;
      std::string text;
      for (const std::string& line : list.lines()) text.append(line).push_back('\r');
      runs.Lookups.push_back({h, list.lines(), text, links});
      return true;
    });
  });
  const auto scan = [&](WalkResult& result, std::vector<WalkedMessage>& out) {
    return [&](MailBase& b, int32_t a, int32_t l, const auto& visit) {
      int32_t resume = a;
      result = b.WalkNew(a, l, /*tentative=*/true, visit, resume);
      if (result == WalkResult::kDone) return;
      out.clear();
      LookUpNewMessages(b, a, l, a, visit);
    };
  };
  const auto write = [](MailBase& b, int32_t a, int32_t l, const auto& visit) {
    ForEachNewMessage(b, a, l, visit);
  };
  walk(*store, runs.Scan, scan(runs.ScanResult, runs.Scan));
  walk(*store, runs.Writer, write);
  walk(*above, runs.ScanAbove, scan(runs.ScanAboveResult, runs.ScanAbove));
  walk(*above, runs.WriterAbove, write);
  walk(*alone, runs.WriterAlone, [](MailBase& b, int32_t a, int32_t l, const auto& visit) {
    ForEachNewMessage(b, a, l, visit);
  });
  return runs;
}

// A reply to the message in header record 1 + pick % 4 of the damaged
// GENERAL, then the rebuild twice over every header the file holds.
inline void SaveThreadedReplyAndRebuild(uint8_t pick) {
  MessageBase base;
  if (!OpenMessageBase(base, "GENERAL", kBasePartAll)) return;
  MessageHeader original;
  const int32_t r = 1 + pick % 4;
  if (r <= HeaderRecordCount(base)) ReadHeaderRecord(base, r, original);
  MessageHeader reply;
  reply.From = "Robin Hale";
  reply.Subject = "Re: damaged";
  reply.Year = 26;
  reply.Month = 12;
  reply.Day = 22;
  reply.ReplyTo = original.DateKey;
  LineList lines;
  lines.Append("A reply into a damaged base.");
  SaveMessage(base, lines, reply);
  const int32_t n = HeaderRecordCount(base);
  std::vector<MessageHeader> all(static_cast<size_t>(n) + 1);
  std::vector<bool> member(static_cast<size_t>(n) + 1, false);
  for (int32_t i = 1; i <= n; ++i) {
    ReadHeaderRecord(base, i, all[static_cast<size_t>(i)]);
    member[static_cast<size_t>(i)] = all[static_cast<size_t>(i)].Status != kRecordStatusFree;
  }
  RebuildBrokenThreads(all, member);
  Require(RebuildBrokenThreads(all, member).empty(), "a rebuilt thread needs no second rebuild");
}

inline void Run(const uint8_t* data, size_t size) {
  SampleBbs& bbs = SampleBbs::Get();
  bbs.Restore();
  ApplyEdits(bbs, data, size);
  // The edited base, over the caller's range and over every number (the
  // lookups then take the numbers from the header records).
  RunInput([] {
    Require(WalkEveryWay("GENERAL").Agree(), "the walks find what the lookups find");
    Require(WalkEveryWay("GENERAL", INT32_MIN, INT32_MAX).Agree(),
            "the walks find what the lookups find over every number");
  });
  // One download over the edited base: the scan, then both writers.
  const std::unique_ptr<MailStore> store = MakeBbsMailStore(CallerUser());
  DownloadCycle cycle(kPacketQwk, Settings(), CallerTable(), *store, Config().WorkDir);
  RunInput([&cycle] { ScanNewMail(cycle); });
  for (bool qwk : {true, false}) {
    RunInput([&cycle, qwk] {
      StartProgress(cycle.Table);
      if (qwk) {
        WriteQwkPacket(cycle);
      } else {
        WriteBlueWavePacket(cycle);
      }
    });
  }
  const std::string messages = ReadFile(bbs.WorkPath("MESSAGES.DAT"));
  Require(messages.size() % 128 == 0, "MESSAGES.DAT is whole 128-byte blocks");
  RunInput([data, size] { SaveThreadedReplyAndRebuild(size > 0 ? data[0] : 0); });
  CheckDescriptors();
}

}  // namespace owlgate::fuzz::message_base

#ifndef OWLGATE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  owlgate::fuzz::message_base::Run(data, size);
  return 0;
}
#endif
