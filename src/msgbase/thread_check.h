// The thread invariants of a message base (docs/threads.md), checked and
// mended on headers already read into memory, so that owlgate-bbs check and
// the repair of interrupted saves apply the same rules.
#ifndef OWLGATE_MSGBASE_THREAD_CHECK_H_
#define OWLGATE_MSGBASE_THREAD_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/message_header.h"

namespace owlgate {

struct ThreadFinding {
  int32_t Record;  // the header the finding is about
  std::string Text;
};

// `all`: the headers indexed by record number (entry 0 unused); `member`:
// which of them are messages of the base (same size). Every invariant
// violated, one finding each; ReplyTo walks and thread-order walks visit a
// header at most once, so damaged fields never loop.
std::vector<ThreadFinding> CheckThreads(const std::vector<MessageHeader>& all,
                                        const std::vector<bool>& member);

// Rebuilds every thread that breaks an invariant while its ReplyTo fields
// are sound (each parent in the base, no loop): thread order depth first
// with the replies to one message in message-number order, roots, subtree
// ends and reply counts recomputed. Only the thread fields of `all` change.
// Returns the records whose fields changed, for the caller to write.
std::vector<int32_t> RebuildBrokenThreads(std::vector<MessageHeader>& all,
                                          const std::vector<bool>& member);

}  // namespace owlgate

#endif  // OWLGATE_MSGBASE_THREAD_CHECK_H_
