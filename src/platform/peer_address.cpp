/*
 * Turns a socket's peer into text by address family, and supplies descriptors for redirecting
 * output.
 */
#include "platform/peer_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace owlgate::platform {

std::string PeerAddress(int fd) {
  // Large enough for any address family; the family filled in picks the cast below.
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return {};
    // The port is in network byte order: bytes C8h 22h give 51234.
    return std::string(text) + " port " + std::to_string(ntohs(in->sin_port));
  }
  if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text) == nullptr) return {};
    return std::string(text) + " port " + std::to_string(ntohs(in6->sin6_port));
  }
  if (ss.ss_family == AF_UNIX) return "local";
  return {};
}

// The duplicate does not inherit close-on-exec, so it stays open across an exec even if `fd` would
// not.
bool RedirectStandardError(int fd) { return fd >= 0 && dup2(fd, STDERR_FILENO) == STDERR_FILENO; }

int OpenNullOutput() { return open("/dev/null", O_WRONLY | O_CLOEXEC); }

}  // namespace owlgate::platform
