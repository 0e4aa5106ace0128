// Importing the replies of an unpacked QWK reply packet (<id>.MSG, opened
// by UnpackQwkReply with its packet header block read, in import.Index).
//
// Each reply is a header block (qwk_reply_header.h) and its text blocks. A
// reply is addressed by conference number, taken as an entry number of the
// SubboardTable. It is posted when the entry exists and reply_posting.h's
// rules hold, and it is not private; it is then dated now and its text is
// reflowed (qwk_reflow.h), cut to leave room for the tagline " \xFE  Owlgate
// v1.00". One dot is shown per posted reply.
//
// The file is caller input: every step is bounded by its size. A reply whose
// block count runs past the end of the file is damaged; it is not posted and
// the import ends there (replies before it stay posted). Every reply read
// is counted in import.Summary, posted or skipped with its reason; the import
// stops, leaving the rest unread, once kMaxRepliesPerUpload are posted.
#ifndef OWLGATE_UPLOAD_QWK_IMPORT_H_
#define OWLGATE_UPLOAD_QWK_IMPORT_H_

#include "upload/reply_import.h"

namespace owlgate {

void ImportQwkReplies(ReplyImport& import);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_QWK_IMPORT_H_
