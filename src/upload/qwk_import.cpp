#include "upload/qwk_import.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "bbsdata/dates.h"
#include "bbsdata/line_list.h"
#include "bbsdata/user_file.h"
#include "door/subboard_table.h"
#include "packet/qwk_reply_header.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "terminal/output.h"
#include "upload/qwk_kludges.h"
#include "upload/qwk_offline_config.h"
#include "upload/qwk_reflow.h"
#include "upload/reply_files.h"
#include "upload/reply_posting.h"
#include "upload/reply_text.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

// Bytes read per call while scanning a reply's text.
constexpr int64_t kScanChunk = 64 * static_cast<int64_t>(kQwkReplyBlockSize);

void SeekTo(platform::DosFile& file, int64_t position) {
  const int err = file.Seek(position);
  if (err != platform::kDosOk) platform::RuntimeStop(err);
}

void ReadRange(platform::DosFile& file, int64_t position, std::vector<uint8_t>& buffer) {
  SeekTo(file, position);
  // The range lies inside the file (checked against its size), so a short
  // read is a real read error.
  if (!ReadExact(file, buffer.data(), buffer.size()))
    platform::RuntimeStop(platform::kDosReadPastEnd);
}

// The end of the reply's text without its trailing padding, scanning back
// from `end` chunk by chunk (usually only the last block is read).
int64_t TextEndWithoutPadding(platform::DosFile& file, int64_t start, int64_t end) {
  std::vector<uint8_t> chunk;
  while (end > start) {
    const int64_t from = std::max(start, end - kScanChunk);
    chunk.resize(static_cast<size_t>(end - from));
    ReadRange(file, from, chunk);
    const size_t kept = QwkTextEnd(chunk);
    if (kept > 0) return from + static_cast<int64_t>(kept);
    end = from;
  }
  return start;
}

std::vector<std::string> ReadReplyText(platform::DosFile& file, int64_t start, int64_t end) {
  const int64_t text_end = TextEndWithoutPadding(file, start, end);
  QwkLineBuilder builder(kReplyTextLineCap);
  std::vector<uint8_t> chunk;
  for (int64_t pos = start; pos < text_end && !builder.full(); pos += kScanChunk) {
    chunk.resize(static_cast<size_t>(std::min(kScanChunk, text_end - pos)));
    ReadRange(file, pos, chunk);
    builder.Feed(chunk);
  }
  return builder.Finish();
}

// Takes the header lines off the start of the reply's text into `reply`;
// returns where the text proper starts.
int64_t TakeKludgeLines(platform::DosFile& file, int64_t start, int64_t end,
                        QwkReplyHeader& reply) {
  std::vector<uint8_t> head(
      static_cast<size_t>(std::min<int64_t>(end - start, kQwkKludgeScanBytes)));
  if (head.empty()) return start;
  ReadRange(file, start, head);
  QwkKludges kludges = TakeQwkKludges(head);
  if (kludges.subject) reply.subject = std::move(*kludges.subject);
  if (kludges.from) reply.from = std::move(*kludges.from);
  if (kludges.to) reply.to = std::move(*kludges.to);
  return start + static_cast<int64_t>(kludges.consumed);
}

// The subboard a conference number names, or "" when it names none.
std::string ConferenceSubboard(uint8_t conference) {
  const SubboardTable& table = Table();
  if (conference < 1 || conference > table.Count()) return {};
  return table.Entry(conference).Name;
}

}  // namespace

void ImportQwkReplies(ImportSummary& summary) {
  PrintLine(" ");
  SetColor(kLightCyan);
  PrintLine("Processing Replies...");

  ReplyIndexFile& index = ReplyIndex();
  platform::DosFile& file = index.file;
  ReplyPoster poster(summary);
  MembershipRequests membership;
  LineList list;
  std::array<uint8_t, kQwkReplyBlockSize> block{};
  while (ReadExact(file, block.data(), block.size())) {
    if (summary.Full()) {
      summary.StoppedAtLimit();
      break;
    }
    QwkReplyHeader reply = DecodeQwkReplyHeader(block);
    const int64_t header_end = file.Tell();
    const int64_t text_blocks = reply.block_count >= 2 ? reply.block_count - 1 : 0;
    const int64_t text_end = header_end + text_blocks * static_cast<int64_t>(kQwkReplyBlockSize);
    if (text_end > index.size) break;  // damaged: the count runs past the file
    const int64_t text_start = TakeKludgeLines(file, header_end, text_end, reply);

    // A control reply changes a membership and is never posted.
    const MembershipRequest control = QwkControlRequest(reply.to, reply.subject);
    if (control != MembershipRequest::kNone) {
      if (EqualsIgnoringCase(reply.from, CallerUser().Name)) {
        membership.Request(reply.conference, control);
      } else {
        summary.Skipped(SkipReason::kNotFromCaller);
      }
      SeekTo(file, text_end);
      continue;
    }

    const std::string subboard = ConferenceSubboard(reply.conference);
    std::optional<SkipReason> refusal = PostingRefusal(subboard, reply.from);
    if (!refusal && reply.is_private) refusal = SkipReason::kPrivate;
    if (refusal) {
      summary.Skipped(*refusal);
    } else if (poster.Open(subboard, reply.from)) {
      Print(".");
      MessageHeader header = NewReplyHeader(reply.from, reply.to, reply.subject);
      std::array<uint8_t, 3> date{};
      GetDateBytes(date.data());
      header.Year = date[0];
      header.Month = date[1];
      header.Day = date[2];
      FillReplyLines(list, ReadReplyText(file, text_start, text_end), kQwkTagline);
      poster.Save(list, header, reply.reference);
    }
    SeekTo(file, text_end);
  }
  ReadToDoorFile(membership);
  membership.Apply(summary);
}

}  // namespace owlgate
