#include "msgbase/message_thread.h"

#include <cstdint>

#include "msgbase/message_base.h"
#include "msgbase/message_index.h"

namespace owlgate {
namespace {

void MakeOwnThread(MessageHeader& h) {
  h.ReplyTo = 0;
  h.ThreadPrev = 0;
  h.ThreadNext = 0;
  h.ThreadFirst = h.DateKey;
  h.ThreadLast = h.DateKey;
}

}  // namespace

ThreadPlacement PlaceInThread(MessageBase& base, int32_t reply_to, MessageHeader& header,
                              int32_t r) {
  ThreadPlacement p;
  MakeOwnThread(header);
  if (reply_to == 0) return p;
  MessageHeader parent;
  const int32_t pr = FindMessageHeader(base, HeaderKey::kDateKey, reply_to, parent);
  if (pr == 0 || pr == r) return p;
  const int32_t last_key = parent.ThreadLast != 0 ? parent.ThreadLast : parent.DateKey;
  MessageHeader last;
  const int32_t lr = last_key == parent.DateKey
                         ? pr
                         : FindMessageHeader(base, HeaderKey::kDateKey, last_key, last);
  // A subtree end that is not in the base is damage the save does not
  // build on: the reply then starts a thread of its own.
  if (lr == 0 || lr == r) return p;
  if (lr == pr) last = parent;
  MessageHeader next;
  const int32_t nr = last.ThreadNext != 0
                         ? FindMessageHeader(base, HeaderKey::kDateKey, last.ThreadNext, next)
                         : 0;
  p.Reply = true;
  p.ParentRecord = pr;
  p.LastRecord = lr;
  p.NextRecord = nr == r ? 0 : nr;
  header.ReplyTo = parent.DateKey;
  header.ThreadFirst = parent.ThreadFirst != 0 ? parent.ThreadFirst : parent.DateKey;
  header.ThreadLast = header.DateKey;
  header.ThreadPrev = last.DateKey;
  header.ThreadNext = p.NextRecord != 0 ? next.DateKey : 0;
  return p;
}

void LinkIntoThread(MessageBase& base, const ThreadPlacement& p, const MessageHeader& header) {
  if (!p.Reply) return;
  const int32_t key = header.DateKey;
  MessageHeader last;
  ReadHeaderRecord(base, p.LastRecord, last);
  const int32_t old_last = last.DateKey;
  if (p.LastRecord != p.ParentRecord) {
    last.ThreadNext = key;
    WriteHeaderRecord(base, p.LastRecord, last);
  }
  if (p.NextRecord != 0) {
    MessageHeader next;
    ReadHeaderRecord(base, p.NextRecord, next);
    next.ThreadPrev = key;
    WriteHeaderRecord(base, p.NextRecord, next);
  }
  MessageHeader cur;
  ReadHeaderRecord(base, p.ParentRecord, cur);
  if (cur.ReplyCount < INT32_MAX) cur.ReplyCount += 1;  // a damaged count stays as it is
  if (p.LastRecord == p.ParentRecord) cur.ThreadNext = key;
  // The original and each ancestor whose subtree ended at old_last. The walk
  // is bounded by the records of the file, so a loop of ReplyTo fields that
  // damage made cannot hold the lock forever.
  int32_t rec = p.ParentRecord;
  for (int32_t steps = HeaderRecordCount(base); steps > 0; --steps) {
    // The original's subtree ended at old_last by its choice in PlaceInThread.
    const bool ended_here = rec == p.ParentRecord || cur.ThreadLast == old_last;
    if (ended_here) cur.ThreadLast = key;
    if (ended_here) WriteHeaderRecord(base, rec, cur);
    if (!ended_here || cur.ReplyTo == 0) break;
    rec = FindMessageHeader(base, HeaderKey::kDateKey, cur.ReplyTo, cur);
    if (rec == 0) break;
  }
}

}  // namespace owlgate
