/*
 * Decides whether a local reply packet belongs to somebody else by walking its index and gathering
 * the distinct names it gives. LeftForAnotherCaller drives this: ReplyIndexNames picks the walk
 * for the index kind and restores the file position, NamesOnlyOthers judges the list, and only a
 * packet of others is logged and announced. A walk ends early at the caller's name, so the list
 * can be partial, but the verdict is settled by then.
 */
#include "upload/reply_owner.h"

#include <algorithm>
#include <cstdint>

#include "bbsdata/user_file.h"
#include "common/door_flags.h"
#include "common/text.h"
#include "door/door_config.h"
#include "door/door_log.h"
#include "packet/bluewave_reply_records.h"
#include "packet/qwk_reply_header.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "terminal/output.h"
#include "upload/qwk_kludges.h"
#include "upload/reply_files.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

// Names the log line lists; the rest are counted.
constexpr size_t kNamesLogged = 3;

bool IsCaller(std::string_view name, std::string_view caller) {
  return EqualsIgnoringCase(name, caller) ||
         EqualsIgnoringCase(name, caller.substr(0, kQwkReplyFieldSize));
}

// Adds `name` once; true when it is the caller's (reading may stop).
bool Add(std::vector<std::string>& names, std::string name, std::string_view caller) {
  // Padding would defeat the comparison, and a blank field must not count as somebody else's name.
  TrimInPlace(name);
  if (name.empty()) return false;
  if (std::none_of(names.begin(), names.end(),
                   [&](const std::string& n) { return EqualsIgnoringCase(n, name); }))
    names.push_back(name);
  // The caller's own name is in the list by now too; NamesOnlyOthers relies on finding it there.
  return IsCaller(name, caller);
}

void QwkNames(ReplyIndexFile& index, std::string_view caller, std::vector<std::string>& names) {
  std::vector<uint8_t> block(kQwkReplyBlockSize);
  for (int64_t at = index.File.Tell();
       at + static_cast<int64_t>(kQwkReplyBlockSize) <= index.Size;) {
    platform::StopOnError(index.File.Seek(at));
    if (!ReadExact(index.File, block.data(), block.size())) return;
    const QwkReplyHeader reply = DecodeQwkReplyHeader(block);
    const int64_t text_start = at + static_cast<int64_t>(kQwkReplyBlockSize);
    // The count includes the header block: 4 means three text blocks, so the next header lies four
    // blocks on. A count below 2 means no text, and the walk still advances by one block, so it
    // ends.
    const int64_t text_blocks = reply.BlockCount >= 2 ? reply.BlockCount - 1 : 0;
    const int64_t text_end = text_start + text_blocks * static_cast<int64_t>(kQwkReplyBlockSize);
    if (text_end > index.Size) return;  // damaged: the import stops here too
    std::string from = reply.From;
    std::vector<uint8_t> head(
        static_cast<size_t>(std::min<int64_t>(text_end - text_start, kQwkKludgeScanBytes)));
    if (!head.empty()) {
      if (!ReadExact(index.File, head.data(), head.size())) return;
      QwkKludges kludges = TakeQwkKludges(head);
      // A non-empty From line in the text replaces the header's field, which is too short for long
      // names.
      if (kludges.From && !kludges.From->empty()) from = std::move(*kludges.From);
    }
    if (Add(names, from, caller)) return;
    at = text_end;
  }
}

void BlueWaveNames(ReplyIndexFile& index, std::string_view caller,
                   std::vector<std::string>& names) {
  const bool upl = index.Kind == ReplyIndexKind::kUpl;
  if (upl && (Add(names, index.Upl.LoginName, caller) || Add(names, index.Upl.AliasName, caller)))
    return;
  // A .UPL record is as long as its own header says, a .UPI record has a fixed size; an incomplete
  // last record ends the loop.
  std::vector<uint8_t> record(upl ? index.Upl.RecordLength() : kUpiRecordSize);
  while (ReadExact(index.File, record.data(), record.size())) {
    if (upl) {
      const UplRecord r = DecodeUplRecord(record);
      if ((r.MsgAttr & kUplAttrInactive) != 0) continue;  // withdrawn: not a reply
      if (Add(names, r.From, caller)) return;
    } else if (Add(names, DecodeUpiRecord(record).From, caller)) {
      return;
    }
  }
}

std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  // Five names A to E give "A, B, C and 2 more".
  for (size_t i = 0; i < names.size() && i < kNamesLogged; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kNamesLogged)
    text += " and " + std::to_string(names.size() - kNamesLogged) + " more";
  return text;
}

}  // namespace

std::vector<std::string> ReplyIndexNames(ReplyIndexFile& index, std::string_view caller) {
  std::vector<std::string> names;
  if (index.Kind == ReplyIndexKind::kNone) return names;
  const int64_t position = index.File.Tell();
  if (index.Kind == ReplyIndexKind::kQwkMessages) {
    QwkNames(index, caller, names);
  } else {
    BlueWaveNames(index, caller, names);
  }
  // The import reads on from this position; left where the walk ended, it would miss replies.
  platform::StopOnError(index.File.Seek(position));
  return names;
}

bool NamesOnlyOthers(const std::vector<std::string>& names, std::string_view caller) {
  // The empty test is needed because none_of is true for an empty list, which would make a
  // nameless packet another caller's.
  return !names.empty() && std::none_of(names.begin(), names.end(), [&](const std::string& name) {
    return IsCaller(name, caller);
  });
}

bool LeftForAnotherCaller(PacketType type, ReplyIndexFile& index, std::string_view caller) {
  if (Flags().RemoteActive) return false;
  const std::vector<std::string> names = ReplyIndexNames(index, caller);
  if (!NamesOnlyOthers(names, caller)) return false;
  const std::string packet = ReplyPacketName(type);
  LogNodeLine("Reply packet " + packet + " in LocalUploadDir (" +
              platform::HostPathForMessage(Config().LocalUploadDir + packet) + ") is from " +
              NameList(names) + ", not " + std::string(caller) + ": left there.");
  PrintLine("");
  SetColor(kLightRed);
  PrintLine(" " + packet + " in the upload directory holds another caller's replies.");
  PrintLine(" It was left there for them; nothing was posted. Press any key.");
  WaitForAnyKey();
  return true;
}

}  // namespace owlgate
