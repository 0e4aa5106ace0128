// The door services link: the door's binding to whatever connects it to the
// caller's line. On this host the services are present exactly when the
// launcher handed the door a line in OWLGATE_LINE and it opened
// (platform::CallerLine); otherwise the door runs as a local session.
//
// Every operation maps one door-services request onto the line:
//   OpenLink       records the port (the line itself was opened at start-up)
//   CloseLink      flushes and releases the line (safe to call again)
//   CarrierPresent the peer has not hung up (true when the services are absent);
//                  while output is being collected the line is probed at
//                  most every 50 ms, so a screen costs a few writes, not one
//                  per Print
//   CharReady      a byte from the caller is waiting (false when absent)
//   ReadChar       one byte from the caller
//   WriteChar      one byte to the caller (the line coalesces the writes)
//   PrepareLogoff  flushes pending output
//   Logoff         clears byte 9 of the session block, flushes, hangs up
// An exit hook closes the link on every way out of the program.
#ifndef OWLGATE_TERMINAL_REMOTE_LINK_H_
#define OWLGATE_TERMINAL_REMOTE_LINK_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace owlgate {

// Size of the session information block the link keeps for the door.
inline constexpr size_t kSessionBlockSize = 256;
// Offset in the session block that Logoff clears before hanging up.
inline constexpr size_t kSessionBlockLogoffFlag = 9;

// Start-up: the presence test (OWLGATE_LINE set and opened), the session
// block, OpenPort := 0, and the exit hook (installed once, so it runs before
// the hooks installed earlier). Returns Present. A set but malformed or
// unopenable OWLGATE_LINE gets one line on standard error and ends the run
// with kBadLineExitCode at once: a caller is waiting on a line the door
// cannot reach, and a local session would leave the node waiting on the
// local keyboard instead.
inline constexpr int kBadLineExitCode = 1;
bool InitRemoteLink();
// As InitRemoteLink, but adopts an already connected descriptor as the
// caller's line (tests: one end of a socket pair); the descriptor stays the
// caller's to close. Present becomes true.
void InitRemoteLinkOnFd(int fd);

bool LinkPresent();
// The port given to OpenLink while Present; 0 when the link is not open.
uint16_t LinkOpenPort();

// The rate code the open request gets: the fixed port-rate code when it,
// read as a signed byte, is above 7; otherwise the connect-rate index.
int8_t OpenRateCode(uint8_t fixed_port_rate, uint8_t connect_rate_index);

void OpenLink(uint16_t port, int8_t rate_code, uint16_t value, int8_t byte_value);
void CloseLink();
bool CarrierPresent();
bool CharReady();
uint8_t ReadChar();
void WriteChar(uint8_t ch);
void PrepareLogoff();
void Logoff();
// The session information block (kSessionBlockSize bytes), or nullptr when
// the services are absent.
uint8_t* GetSessionBlock();

// Descriptor of the caller's line for polling and for handing to a transfer
// program; -1 when there is none.
int LinkFd();
// Write system calls made on the line so far (tests check coalescing).
uint64_t LinkWriteCalls();

}  // namespace owlgate

#endif  // OWLGATE_TERMINAL_REMOTE_LINK_H_
