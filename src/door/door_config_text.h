// Telling owlgate-config's text form of CONFIG.OWG ("Field = value" lines,
// what `owlgate-config show` and `defaults` print) from the binary record
// the door reads. A sysop who redirects that text into CONFIG.OWG gets a
// file the door would otherwise decode as garbage.
#ifndef OWLGATE_DOOR_DOOR_CONFIG_TEXT_H_
#define OWLGATE_DOOR_DOOR_CONFIG_TEXT_H_

#include <cstddef>

#include "common/bytes.h"

namespace owlgate {

// Bytes of the file's start that the test looks at.
inline constexpr size_t kDoorConfigTextScanBytes = 4096;

// True when the start of the file is text (every byte a tab, a line end or
// 20h and above, 7Fh excepted) and one of its lines sets a field of the
// record ("WorkDir = ...", "ProtocolNames[2] = ...", any letter case). A
// record the door can use never passes: its default slot bytes (1 to 4 at
// offsets 1421 and 1422) are control bytes.
bool IsDoorConfigText(Bytes file_start);

}  // namespace owlgate

#endif  // OWLGATE_DOOR_DOOR_CONFIG_TEXT_H_
