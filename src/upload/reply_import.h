// One import of an unpacked reply packet, made by the upload and passed to
// the importer of its format (qwk_import.h, bluewave_import.h): everything
// the import works on that does not last as long as the door.
//
// The reply index, the subboard table, the caller's record and the summary
// belong to the upload, which outlives the import; the bases belong to the import. Each
// subboard's base is opened when a reply first names it and stays open,
// held by Poster, until the import object goes (reply_posting.h), so the
// replies to several subboards may alternate without a base being opened
// twice.
#ifndef OWLGATE_UPLOAD_REPLY_IMPORT_H_
#define OWLGATE_UPLOAD_REPLY_IMPORT_H_

#include "bbsdata/user_file.h"
#include "door/subboard_table.h"
#include "door/user_settings.h"
#include "upload/import_summary.h"
#include "upload/reply_posting.h"
#include "upload/reply_transfer.h"

namespace owlgate {

struct ReplyImport {
  ReplyImport(PacketType type, ReplyIndexFile& index, const SubboardTable& table,
              const UserRecord& caller, ImportSummary& summary)
      : Type(type),
        Index(index),
        Table(table),
        Caller(caller),
        Summary(summary),
        Poster(summary, caller) {}
  ReplyImport(const ReplyImport&) = delete;
  ReplyImport& operator=(const ReplyImport&) = delete;

  const PacketType Type;
  // Open as the unpack step left it, positioned at the first reply.
  ReplyIndexFile& Index;
  // The areas the door offers: a QWK conference number is an entry number,
  // a Blue Wave area tag names an entry.
  const SubboardTable& Table;
  // Whose packet it is: replies are posted only from this caller, with the
  // caller's rights, and memberships changed are the caller's.
  const UserRecord& Caller;
  // Every reply read is counted here, posted or skipped with its reason.
  ImportSummary& Summary;
  // The bases replies go to, one per subboard.
  ReplyPoster Poster;
};

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_IMPORT_H_
