// Applying the offline configuration of a Blue Wave reply packet
// (<id>.PDQ in the work directory, offline_config_file.h): for every
// subboard of the SubboardTable the caller may access, the caller is joined
// when the area list wants it and is not a member, and leaves it when the
// list does not want it and is a member; each change is shown as the name
// followed by "... joining" or "... unjoining".
//
// The list is applied only when the file's flags say it is a new
// subscription list (0004h). A reader also sends a .PDQ to carry its other
// settings; applying that list would make the caller leave every subboard
// and lose every lastread pointer with the member records. A missing file,
// one that is not a plain regular file, or one shorter than its header
// changes nothing and shows nothing.
#ifndef OWLGATE_UPLOAD_OFFLINE_CONFIG_H_
#define OWLGATE_UPLOAD_OFFLINE_CONFIG_H_

#include <string>

#include "bbsdata/user_file.h"
#include "door/subboard_table.h"
#include "upload/import_summary.h"

namespace owlgate {

// Each change is `caller`'s and is counted in `summary` when one is given.
// `table` is the door's SubboardTable the upload uses.
void ApplyOfflineConfig(const SubboardTable& table, const UserRecord& caller,
                        ImportSummary* summary = nullptr);

// The rules every offline change of membership follows (this file's list,
// and the QWK control replies and TODOOR.EXT lines): the subboard must be in
// the directory under exactly `name`, its member file must open and
// `caller` must pass CanAccessSubboard; a join goes through JoinSubboard
// when the caller is not a member, a leave through UnjoinSubboard when
// the caller is one (the subboard's base opened for the change alone), and
// each change shows "<name>... joining" or "... unjoining". A change is
// counted in `summary` when one is given; true when the membership changed.
bool ChangeMembership(const UserRecord& caller, const std::string& name, bool join,
                      ImportSummary* summary);
// The headline before the changes: "Scanning your new configuration..."
// between empty lines, the change lines then in colour 3.
void ShowScanningNewConfiguration();

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_OFFLINE_CONFIG_H_
