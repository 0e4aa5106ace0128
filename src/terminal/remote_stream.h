// The link's two character streams, with a one-byte buffer each way.
#ifndef OWLGATE_TERMINAL_REMOTE_STREAM_H_
#define OWLGATE_TERMINAL_REMOTE_STREAM_H_

#include <istream>
#include <ostream>

namespace owlgate {

// Character streams on the link: RemoteInput reads one byte per ReadChar
// (waiting for it; end of file once the carrier is gone), RemoteOutput hands
// each byte to WriteChar at once. The door's own screens use Print instead.
std::istream& RemoteInput();
std::ostream& RemoteOutput();

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_REMOTE_STREAM_H_
