#include "upload/qwk_import.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "bbsdata/dates.h"
#include "bbsdata/user_file.h"
#include "door/subboard_table.h"
#include "msgbase/line_list.h"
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
// Bytes the window over the reply file holds: replies come in file order,
// so a run of short replies costs one read per window instead of several
// per reply.
constexpr int64_t kWindowBytes = 8 * kScanChunk;

// The reply file (`size` bytes) read through one window. Moving on keeps
// what the window holds past the new position, so a file read forward is
// read once.
class ReplyFileWindow {
 public:
  ReplyFileWindow(platform::DosFile& file, int64_t size) : file_(file), size_(size) {}

  // buffer.size() bytes at `position`. REQUIRES the range inside the file
  // (checked against its size), so a short read is a real read error.
  void Read(int64_t position, std::vector<uint8_t>& buffer) {
    const auto count = static_cast<int64_t>(buffer.size());
    const int64_t end = start_ + static_cast<int64_t>(bytes_.size());
    if (position < start_ || position + count > end) {
      if (count > kWindowBytes) {
        Fill(position, buffer.data(), count);
        return;
      }
      int64_t kept = 0;
      if (position >= start_ && position < end) {
        kept = end - position;
        std::copy(bytes_.begin() + (position - start_), bytes_.end(), bytes_.begin());
      }
      // At least `count`: the range lies inside the file.
      const int64_t held = std::min(kWindowBytes, size_ - position);
      bytes_.resize(static_cast<size_t>(held));
      Fill(position + kept, bytes_.data() + kept, held - kept);
      start_ = position;
    }
    std::copy_n(bytes_.begin() + (position - start_), buffer.size(), buffer.begin());
  }

 private:
  void Fill(int64_t position, uint8_t* into, int64_t count) {
    platform::StopOnError(file_.Seek(position));
    platform::StopOnError(file_.Read(into, static_cast<size_t>(count)));
  }

  platform::DosFile& file_;
  const int64_t size_;
  int64_t start_ = 0;
  std::vector<uint8_t> bytes_;  // the file from start_
};

// The end of the reply's text without its trailing padding, scanning back
// from `end` chunk by chunk (usually only the last block is read).
int64_t TextEndWithoutPadding(ReplyFileWindow& file, int64_t start, int64_t end) {
  std::vector<uint8_t> chunk;
  while (end > start) {
    const int64_t from = std::max(start, end - kScanChunk);
    chunk.resize(static_cast<size_t>(end - from));
    file.Read(from, chunk);
    const size_t kept = QwkTextEnd(chunk);
    if (kept > 0) return from + static_cast<int64_t>(kept);
    end = from;
  }
  return start;
}

std::vector<std::string> ReadReplyText(ReplyFileWindow& file, int64_t start, int64_t end) {
  const int64_t text_end = TextEndWithoutPadding(file, start, end);
  QwkLineBuilder builder(kReplyTextLineCap);
  std::vector<uint8_t> chunk;
  for (int64_t pos = start; pos < text_end && !builder.full(); pos += kScanChunk) {
    chunk.resize(static_cast<size_t>(std::min(kScanChunk, text_end - pos)));
    file.Read(pos, chunk);
    builder.Feed(chunk);
  }
  return builder.Finish();
}

// Takes the header lines off the start of the reply's text into `reply`;
// returns where the text proper starts.
int64_t TakeKludgeLines(ReplyFileWindow& file, int64_t start, int64_t end, QwkReplyHeader& reply) {
  std::vector<uint8_t> head(
      static_cast<size_t>(std::min<int64_t>(end - start, kQwkKludgeScanBytes)));
  if (head.empty()) return start;
  file.Read(start, head);
  QwkKludges kludges = TakeQwkKludges(head);
  if (kludges.Subject) reply.Subject = std::move(*kludges.Subject);
  if (kludges.From) reply.From = std::move(*kludges.From);
  if (kludges.To) reply.To = std::move(*kludges.To);
  return start + static_cast<int64_t>(kludges.Consumed);
}

// The subboard a conference number names, or "" when it names none.
std::string ConferenceSubboard(const SubboardTable& table, uint8_t conference) {
  if (conference < 1 || conference > table.Count()) return {};
  return table.Entry(conference).Name;
}

}  // namespace

void ImportQwkReplies(ReplyImport& import) {
  PrintLine(" ");
  SetColor(kLightCyan);
  PrintLine("Processing Replies...");

  ReplyIndexFile& index = import.Index;
  ImportSummary& summary = import.Summary;
  ReplyPoster& poster = import.Poster;
  ReplyFileWindow file(index.File, index.Size);
  MembershipRequests membership(import.Table);
  LineList list;
  std::vector<uint8_t> block(kQwkReplyBlockSize);
  // Replies follow the packet header, where the unpack step left the file.
  for (int64_t header_start = index.File.Tell();
       header_start + static_cast<int64_t>(kQwkReplyBlockSize) <= index.Size;) {
    if (summary.stopped_at_failure()) break;  // a full disk does not get better
    if (summary.Full()) {
      summary.StoppedAtLimit();
      break;
    }
    file.Read(header_start, block);
    QwkReplyHeader reply = DecodeQwkReplyHeader(block);
    const int64_t header_end = header_start + static_cast<int64_t>(kQwkReplyBlockSize);
    const int64_t text_blocks = reply.BlockCount >= 2 ? reply.BlockCount - 1 : 0;
    const int64_t text_end = header_end + text_blocks * static_cast<int64_t>(kQwkReplyBlockSize);
    if (text_end > index.Size) break;  // damaged: the count runs past the file
    header_start = text_end;
    const int64_t text_start = TakeKludgeLines(file, header_end, text_end, reply);

    // A control reply changes a membership and is never posted.
    const MembershipRequest control = QwkControlRequest(reply.To, reply.Subject);
    if (control != MembershipRequest::kNone) {
      if (EqualsIgnoringCase(reply.From, import.Caller.Name)) {
        membership.Request(reply.Conference, control);
      } else {
        summary.Skipped(SkipReason::kNotFromCaller);
      }
      continue;
    }

    const std::string subboard = ConferenceSubboard(import.Table, reply.Conference);
    std::optional<SkipReason> refusal = PostingRefusal(import.Caller, subboard, reply.From);
    if (!refusal && reply.IsPrivate) refusal = SkipReason::kPrivate;
    if (refusal) {
      summary.Skipped(*refusal);
    } else if (poster.Open(subboard, reply.From)) {
      Print(".");
      MessageHeader header = NewReplyHeader(reply.From, reply.To, reply.Subject);
      std::array<uint8_t, 3> date{};
      GetDateBytes(date.data());
      header.Year = date[0];
      header.Month = date[1];
      header.Day = date[2];
      FillReplyLines(list, ReadReplyText(file, text_start, text_end), kQwkTagline);
      poster.Save(list, header, reply.Reference);
    }
  }
  // Membership changes write the member files too: after a file error they
  // wait for the next upload.
  if (summary.stopped_at_failure()) return;
  ReadToDoorFile(membership);
  membership.Apply(import.Caller, summary);
}

}  // namespace owlgate
