// The address of the peer of a connected socket: the caller's address when
// a socket service (systemd with Accept=yes, inetd) hands the launcher the
// connection as its standard input.
#ifndef OWLGATE_PLATFORM_PEER_ADDRESS_H_
#define OWLGATE_PLATFORM_PEER_ADDRESS_H_

#include <string>

namespace owlgate::platform {

// "192.0.2.7 port 51234" for an IPv4 or IPv6 peer, "local" for a Unix
// socket, "" when `fd` is no connected socket.
std::string PeerAddress(int fd);

// Points standard error at `fd` (dup2); false when that fails.
bool RedirectStandardError(int fd);
// Opens /dev/null for writing (close-on-exec); -1 on failure.
int OpenNullOutput();

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_PEER_ADDRESS_H_
