// Text rules shared by the reply imports: the tagline each posted reply
// ends with, and the name treatments of the reply formats.
#ifndef OWLGATE_UPLOAD_REPLY_TEXT_H_
#define OWLGATE_UPLOAD_REPLY_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/text.h"
#include "msgbase/line_list.h"
#include "msgbase/message_header.h"

namespace owlgate {

// " \xFE  Owlgate v1.00": 17 characters after a QWK reply, and the same with
// one trailing blank (18) after a Blue Wave reply.
inline constexpr std::string_view kQwkTagline = " \xFE  Owlgate v1.00";
inline constexpr std::string_view kBlueWaveTagline = " \xFE  Owlgate v1.00 ";

// Capacities of the MessageHeader text fields the imports fill.
inline constexpr size_t kReplyNameCap = kMessageNameLength;
inline constexpr size_t kReplySubjectCap = kSubjectCapacity;

// A reply's text is cut one line short of what a LineList holds, so the
// tagline always fits after it.
inline constexpr size_t kReplyTextLineCap = static_cast<size_t>(kLineListCapacity) - 1;

}  // namespace owlgate

#endif  // OWLGATE_UPLOAD_REPLY_TEXT_H_
