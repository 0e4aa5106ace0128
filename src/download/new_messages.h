// The walk over a base's new messages shared by the scan and both packet
// writers.
#ifndef OWLGATE_DOWNLOAD_NEW_MESSAGES_H_
#define OWLGATE_DOWNLOAD_NEW_MESSAGES_H_

#include <cstdint>
#include <functional>

#include "download/mail_store.h"

namespace owlgate {

// Calls `visit` for each message above `lastread` up to `last`, in
// ascending number order, until it returns false: the messages that looking
// up every number finds, through the base's own walk where it has one.
// With `restart` given, the walk may visit messages tentatively; when it
// then finds it cannot vouch for them, `restart` is called and the visits
// start again from the first message (the scan, whose visits only count,
// passes one; the packet writers, whose visits write, do not). A packet
// writer's visit returns false once its packet has a fault, so the walk
// ends there.
void ForEachNewMessage(MailBase& base, int32_t lastread, int32_t last,
                       const std::function<bool(const MailHeader&)>& visit,
                       const std::function<void()>& restart = {});
// The same through the lookups alone, for the numbers above `from` only
// (`from` >= lastread): what the walk stands in for.
void LookUpNewMessages(MailBase& base, int32_t lastread, int32_t last, int32_t from,
                       const std::function<bool(const MailHeader&)>& visit);

}  // namespace owlgate

#endif  // OWLGATE_DOWNLOAD_NEW_MESSAGES_H_
