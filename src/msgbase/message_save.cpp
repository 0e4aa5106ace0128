#include "msgbase/message_save.h"

#include <cstdint>

#include "bbsdata/members.h"
#include "bbsdata/system_config.h"
#include "msgbase/base_lock.h"
#include "msgbase/date_key.h"
#include "msgbase/message_base.h"
#include "msgbase/message_index.h"
#include "msgbase/message_text.h"
#include "msgbase/message_thread.h"
#include "sharedfile/file_locks.h"

namespace owlgate {
namespace {

// Base chain: H follows the base's last message L.
void LinkIntoBaseChain(MessageBase& base, MessageHeader& h, int32_t r) {
  const int32_t last = base.Header.LastNumber;
  h.PrevNumber = last;
  h.NextNumber = 0;
  h.NextRecord = 0;
  if (last == 0) return;  // an empty base: the counters make H first and last
  MessageHeader prev;
  const int32_t p = FindMessageHeader(base, HeaderKey::kNumber, last, prev);
  if (p == 0 || p == r) return;
  prev.NextNumber = h.Number;
  prev.NextRecord = r;
  WriteHeaderRecord(base, p, prev);
}

// Recipient chain, under the .MBR lock, when To names a member.
void LinkIntoRecipientChain(MessageBase& base, MessageHeader& h, int32_t r) {
  h.RecipientPrev = 0;
  h.RecipientNext = 0;
  h.RecipientNextRecord = 0;
  SharedFile& mbr = base.Mbr;
  if (h.To.empty() || !mbr.Open) return;
  const HeaderLock lock(mbr);
  if (!lock.held()) return;
  MemberRecord member;
  const int32_t q = FindMember(mbr, h.To, member);
  if (q != 0) {
    const int32_t last = member.LastPersonal;
    if (last == 0) {
      member.FirstPersonal = h.Number;
      member.LastPersonal = h.Number;
      WriteMember(mbr, member, q);
    } else {
      MessageHeader prev;
      const int32_t p = FindMessageHeader(base, HeaderKey::kNumber, last, prev);
      if (p != 0 && p != r) {
        h.RecipientPrev = last;
        prev.RecipientNext = h.Number;
        prev.RecipientNextRecord = r;
        WriteHeaderRecord(base, p, prev);
        member.LastPersonal = h.Number;
        WriteMember(mbr, member, q);
      }
    }
  }
}

}  // namespace

int32_t SaveMessage(MessageBase& base, LineList& lines, MessageHeader& header,
                    TakenKeyRun* taken_keys) {
  if (lines.Empty() || !base.Hdr.Open || !base.Msg.Open) return 0;
  const BaseLock lock(base, BaseLockFiles::kHeadersAndText);
  if (!lock.held()) return 0;
  ReadBaseHeader(base);
  // Counters at their limit are damage: the next number or count would not
  // fit, so such a base takes no more messages.
  if (base.Header.HighestNumber == INT32_MAX || base.Header.Count == INT32_MAX) return 0;
  if (header.From.size() > kMessageNameLength) header.From.resize(kMessageNameLength);
  if (header.To.size() > kMessageNameLength) header.To.resize(kMessageNameLength);
  header.Status = kRecordStatusInUse;
  header.Number = base.Header.HighestNumber + 1;
  header.DateKey = ComputeDateKey(header.Year, header.Month, header.Day, header.Hour, header.Minute,
                                  BbsRandom(128));
  // The caller's ReplyTo names the original; until the thread fields are
  // placed, the header is written as a thread of its own.
  const int32_t reply_to = header.ReplyTo;
  header.ThreadPrev = 0;
  header.ThreadNext = 0;
  header.ThreadFirst = 0;
  header.ThreadLast = 0;
  header.ReplyTo = 0;
  header.ReplyCount = 0;

  int32_t r = 0;
  const int32_t first = WriteMessageText(base, lines, base.Header.Compress != 0);
  header.FirstBlock = first;
  if (first != 0) r = InsertHeader(base, 0, header, taken_keys);
  if (r != 0) {
    // InsertHeader may have lowered the key; the thread fields use the
    // stored one. The header is whole on disk before any other message
    // names it in thread order.
    const ThreadPlacement thread = PlaceInThread(base, reply_to, header, r);
    LinkIntoBaseChain(base, header, r);
    LinkIntoRecipientChain(base, header, r);
    WriteHeaderRecord(base, r, header);
    LinkIntoThread(base, thread, header);

    BaseHeader& bh = base.Header;
    bh.Count += 1;
    bh.HighestNumber = header.Number;
    if (bh.FirstNumber == 0) bh.FirstNumber = header.Number;
    bh.LastNumber = header.Number;
    WriteBaseHeader(base);
  }
  return r;
}

}  // namespace owlgate
