/*
 * Turns the records of an open reply index into posted messages. ImportBlueWaveReplies derives the
 * record count from the bytes left in the file, decodes each record of either format into one
 * common BlueWaveReply and passes it to ImportOne, which checks it, reads its text and saves it
 * through import.Poster. The records share one directory listing, one line list and the import's
 * summary, whose state also ends the loop early. The index must already stand at its first record,
 * because counting and reading both start at the current position.
 */
#include "upload/bluewave_import.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bbsdata/dates.h"
#include "common/text.h"
#include "door/door_config.h"
#include "door/subboard_table.h"
#include "msgbase/line_list.h"
#include "packet/bluewave_reply_records.h"
#include "platform/dos_error.h"
#include "platform/exit.h"
#include "terminal/output.h"
#include "terminal/progress.h"
#include "upload/bluewave_text.h"
#include "upload/reply_files.h"
#include "upload/reply_posting.h"
#include "upload/reply_text.h"
#include "upload/reply_transfer.h"

namespace owlgate {
namespace {

constexpr uint32_t kSecondsPerDay = 86400;

// One reply as both index records describe it.
struct BlueWaveReply {
  std::string From;
  std::string To;
  std::string Subject;
  uint32_t UnixDate = 0;
  std::string FileName;
  std::string AreaTag;
  bool IsPrivate = false;
  bool Inactive = false;
  int32_t Original = 0;  // number of the message answered (.UPL only; 0 = none)
};

BlueWaveReply FromUpi(const UpiRecord& r) {
  // Original is not listed and keeps its default 0, so a reply from this index answers no message.
  return BlueWaveReply{
      r.From, r.To, r.Subject, r.UnixDate, r.FileName, r.AreaTag, (r.Flags & kUpiFlagPrivate) != 0,
      false};
}

BlueWaveReply FromUpl(const UplRecord& r) {
  // The values are positional and must follow the field order of BlueWaveReply. A ReplyTo above
  // 7FFFFFFFh does not fit int32_t and becomes 0, no message answered.
  return BlueWaveReply{r.From,
                       r.To,
                       r.Subj,
                       r.UnixDate,
                       r.FileName,
                       r.EchoTag,
                       (r.MsgAttr & kUplAttrPrivate) != 0,
                       (r.MsgAttr & kUplAttrInactive) != 0,
                       r.ReplyTo <= 0x7FFFFFFFu ? static_cast<int32_t>(r.ReplyTo) : 0};
}

std::vector<std::string> ReadTextFile(platform::DosFile& file) {
  return ReadBlueWaveText([&](uint8_t* buffer, size_t size) -> size_t {
    size_t got = 0;
    return platform::StopOnError(file.Read(buffer, size, &got), platform::kDosReadPastEnd) ? size
                                                                                           : got;
  });
}

// A reply's area is one the door offers: its tag names an entry of the
// door's subboard table, as a QWK reply's conference number indexes it. A
// subboard of the BBS left out of OWLGATE.SUB is no area of this door.
bool OfferedByTheDoor(const SubboardTable& table, std::string_view tag) {
  // Table entries are numbered from 1, so Count() itself is a valid index.
  for (int k = 1; k <= table.Count(); ++k)
    if (table.Entry(k).Name == tag) return true;
  return false;
}

// The checks run from the text file to the area, the caller's rights and privacy, and the first
// that fails gives the one reason counted: a private reply to an unknown area counts as an unknown
// area.
void ImportOne(const BlueWaveReply& reply, const DirectoryListing& work, LineList& list,
               ReplyImport& import) {
  ImportSummary& summary = import.Summary;
  ReplyPoster& poster = import.Poster;
  if (reply.Inactive) return;  // withdrawn in the reader: not a reply
  // The name in the record is not opened as given. Only the name Find returns from the listing is,
  // and an empty one counts as missing text.
  const std::string text_name = work.Find(reply.FileName);
  platform::DosFile text;
  if (text_name.empty() || text.Open(text_name) != platform::kDosOk) {
    summary.Skipped(SkipReason::kMissingText);
    return;
  }

  // The shortened upper-case name is used for the permission check, for opening the area and in
  // the header, so all three see the same sender.
  const std::string from = UpperStr(reply.From).substr(0, kReplyNameCap);
  std::optional<SkipReason> refusal = OfferedByTheDoor(import.Table, reply.AreaTag)
                                          ? PostingRefusal(import.Caller, reply.AreaTag, from)
                                          : std::optional<SkipReason>(SkipReason::kUnknownArea);
  if (!refusal && reply.IsPrivate) refusal = SkipReason::kPrivate;
  if (refusal) {
    summary.Skipped(*refusal);
    return;
  }
  if (!poster.Open(reply.AreaTag, from)) return;
  // The text is read only now, so a refused reply costs no more than opening its file. The list is
  // reused from record to record.
  FillReplyLines(list, ReadTextFile(text), kBlueWaveTagline);
  MessageHeader header = NewReplyHeader(from, UpperStr(reply.To), reply.Subject);
  // Must follow NewReplyHeader, which creates the whole header; only its three date bytes are
  // replaced here.
  SetReplyDate(reply.UnixDate, header);
  poster.Save(list, header, reply.Original);
}

}  // namespace

// Both branches yield a calendar date. For 2147483648, the first count past the signed range, the
// division by 86400 gives 24855 whole days, which is 19 January 2038.
void SetReplyDate(uint32_t unix_date, MessageHeader& header) {
  int year, month, day;
  if (unix_date <= 0x7FFFFFFFu) {
    const DateTime dt = UnixToDateTime(static_cast<int32_t>(unix_date));
    year = dt.Year;
    month = dt.Month;
    day = dt.Day;
  } else {
    // Past January 2038 the count no longer fits a signed 32-bit value; it
    // is still a date after 1970, never one before it.
    const CalendarDate d =
        JulianToDate(kJulianDayOf1970 + static_cast<int32_t>(unix_date / kSecondsPerDay));
    year = d.Year;
    month = d.Month;
    day = d.Day;
  }
  // The year is kept in two digits: 2038 is stored as 38 and 2106 as 6.
  header.Year = static_cast<uint8_t>(year % 100);
  header.Month = static_cast<uint8_t>(month);
  header.Day = static_cast<uint8_t>(day);
}

void ImportBlueWaveReplies(ReplyImport& import) {
  ImportSummary& summary = import.Summary;
  PrintLine(" ");
  SetColor(kLightCyan);
  PrintLine("Processing upload packet...");
  PrintLine("");

  ReplyIndexFile& index = import.Index;
  const bool upl = index.Kind == ReplyIndexKind::kUpl;
  const size_t record_length = upl ? index.Upl.RecordLength() : kUpiRecordSize;
  const int64_t position = index.File.Tell();
  // The division drops an incomplete record at the end: with 800 bytes left and records of 300
  // bytes the count is 2. A position at or past the end gives 0, and the loop does not run.
  const int64_t count =
      index.Size > position ? (index.Size - position) / static_cast<int64_t>(record_length) : 0;
  if (count > 0) {
    PrintLine("");
    PrintLine("");
    SetColor(kLightGreen);
    PrintLine("Processing Replies...");
    SetColor(kWhite);
    PrintLine("Progress:");
    StartProgressFor(static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)));
  }

  const DirectoryListing work(Config().WorkDir);
  LineList list;
  std::vector<uint8_t> record(record_length);
  for (int64_t i = 0; i < count; ++i) {
    if (summary.stopped_at_failure()) break;  // a full disk does not get better
    // Tested only while another record waits. If the last record is the one that reaches the
    // limit, the loop simply ends and the summary does not say the import was cut short.
    if (summary.Full()) {
      summary.StoppedAtLimit();
      break;
    }
    StepProgress();
    // A short read ends the import without counting the record as skipped, as there is nothing
    // complete to decode.
    if (!ReadExact(index.File, record.data(), record.size())) break;
    const BlueWaveReply reply =
        upl ? FromUpl(DecodeUplRecord(record)) : FromUpi(DecodeUpiRecord(record));
    ImportOne(reply, work, list, import);
  }
  PrintLine("");
}

}  // namespace owlgate
