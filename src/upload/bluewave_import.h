// Importing the replies of an unpacked Blue Wave reply packet: the records
// of the open reply index import.Index (<id>.UPL, else <id>.UPI;
// reply_transfer.h), each
// naming its text file in the work directory and its area by tag.
//
// Both indexes follow the same rules: the text file must be a plain regular
// file of the work directory (reply_files.h); the tag must name a subboard
// exactly (letter case included) and reply_posting.h's rules must hold;
// private replies (.UPI flags 0040h, .UPL msg_attr 0002h) are not posted;
// .UPL records marked inactive (0001h) are never imported. Every other
// record is counted in the summary, posted or skipped with its reason, and
// the import stops, leaving the rest unread, once kMaxRepliesPerUpload are
// posted. A posted reply is dated from its record (the time of day is the
// import's), holds at most 395 lines of at most 76 characters
// (bluewave_text.h), and ends with the tagline " \xFE  Owlgate v1.00 ".
// A progress bar advances once per record, posted or skipped.
#ifndef OWLGATE_UPLOAD_BLUEWAVE_IMPORT_H_
#define OWLGATE_UPLOAD_BLUEWAVE_IMPORT_H_

#include <cstdint>

#include "msgbase/message_header.h"
#include "upload/reply_import.h"

namespace owlgate {

void ImportBlueWaveReplies(ReplyImport& import);

// The date bytes (year mod 100, month, day) of a record's date, seconds
// since 1970 read as an unsigned 32-bit count.
void SetReplyDate(uint32_t unix_date, MessageHeader& header);

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_BLUEWAVE_IMPORT_H_
