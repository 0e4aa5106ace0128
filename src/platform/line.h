// The caller's line, handed over by the launcher in OWLGATE_LINE:
//   fd:N    an inherited, connected socket or terminal;
//   a path  a serial port or pseudo terminal, opened read/write;
//   stdio   standard input and output are the line (console none, no
//           local keyboard).
// A transparent 8-bit byte stream; a terminal line is put in raw mode.
// Writes are collected and written in one system call before every read,
// readiness or carrier check, before an outside program runs, and at close;
// a failed write is a lost carrier (SIGPIPE is ignored).
#ifndef OWLGATE_PLATFORM_LINE_H_
#define OWLGATE_PLATFORM_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace owlgate::platform {

class CallerLine {
 public:
  CallerLine() = default;
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Parses `setting` (the value of OWLGATE_LINE) and opens the line. On a
  // malformed value or one that opens nothing, writes one clear line to
  // standard error and returns false.
  bool Open(std::string_view setting);
  // Adopts an already open descriptor (tests: one end of a socket pair). The
  // descriptor stays the caller's: Close() does not close it unless
  // `take_ownership` (Hangup still shuts a socket down).
  void Adopt(int fd, bool take_ownership = false);
  bool is_open() const { return fd_ >= 0; }

  // Carrier: the line is open, the peer has not hung up (poll reports no
  // hang-up or error; a read of 0 bytes is a hang-up), no write failed and
  // no SIGHUP/SIGTERM arrived.
  bool CarrierPresent();
  bool CharReady();
  uint8_t ReadChar();  // REQUIRES CharReady(); 0 if the line has gone
  void WriteChar(uint8_t ch);
  void Flush();
  // Flushes and hangs up (socket shutdown, or close).
  void Hangup();
  void Close();

  // Descriptor to hand to a transfer program as its stdin, and to poll; -1
  // when closed.
  int fd() const { return fd_; }
  // Descriptor to hand to a transfer program as its stdout: fd() except for
  // OWLGATE_LINE=stdio, where the line is read on 0 and written on 1.
  int write_fd() const { return write_fd_; }
  bool is_stdio() const { return is_stdio_; }
  // True once the peer hung up or a write failed (without probing).
  bool hung_up() const { return hung_up_; }
  // Number of write system calls made so far (tests check coalescing).
  uint64_t write_calls() const { return write_calls_; }

 private:
  struct SavedTerminal;
  void Probe();
  void ProbeHangup();
  void Setup(int fd, int write_fd, bool owns);

  int fd_ = -1;
  int write_fd_ = -1;
  bool owns_fd_ = true;
  bool is_socket_ = false;
  bool is_stdio_ = false;
  SavedTerminal* saved_tty_ = nullptr;  // termios before raw mode (owned)
  bool hung_up_ = false;
  bool is_tty_ = false;
  int peeked_ = -1;  // one byte read ahead while checking for hang-up
  std::string pending_;
  uint64_t write_calls_ = 0;
};

// The door context's line (closed when no caller's line was handed over).
CallerLine& GetCallerLine();

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_LINE_H_
