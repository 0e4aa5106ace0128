// The direct program executor behind the command-line word SWAP.
//
// On DOS the door wrote its memory to expanded memory, extended memory or
// a swap file while the program ran. A POSIX child has its own memory, so
// nothing is swapped here; everything else is kept: the program search,
// batch files (and "#!" scripts without the execute bit) through the
// command processor with "/c " (given to a POSIX shell as -c), redirection
// written in the argument text applied to the child's standard handles,
// only the standard handles inherited, a copy of the environment, and the
// result values. A POSIX program expects its caller to expand wildcards,
// as a DOS program did itself, so a program's arguments holding "*" or "?"
// are expanded under DOS rules before it starts.
//
// Results (16 bits, SwapResult::Value()):
//   0000h..03FFh after a run: termination type * 256 + exit code (type 0
//                normal end, 1 ended by a signal as by Ctrl-C); 2 (critical
//                error) and 3 (stayed resident) have no POSIX counterpart
//   0200h        program not found
//   0201h..0205h CheckPath error -1..-5 (0203h also: wildcard, no file name)
//   0207h        batch file or empty name, no command processor known
//   03xxh        the program could not be started; xx the DOS error code
//   0500h        no valid medium was offered (media not a non-empty subset of 7)
//   0600h        malformed redirection, or a handle redirected twice
//   06xxh        a redirection file could not be opened or created
// Never here: 0101h and 0102h (no swap medium; resident code too low),
// 0206h (critical error), 0501h and 0502h (memory chain, swap image):
// they come only from swapping memory, which a POSIX process does not do.
#ifndef OWLGATE_EXTERNAL_DIRECT_EXEC_H_
#define OWLGATE_EXTERNAL_DIRECT_EXEC_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "external/filled_command.h"
#include "platform/process.h"

namespace owlgate {

inline constexpr uint16_t kSwapExpandedMemory = 1;
inline constexpr uint16_t kSwapExtendedMemory = 2;
inline constexpr uint16_t kSwapFile = 4;
inline constexpr uint16_t kSwapAllMedia = 7;

// What the direct executor answers, decoded. A DOS caller got it as one
// 16-bit value (Value(), laid out as in the table above).
struct SwapResult {
  // Why the program did not run; the high byte of the value.
  enum class Failure : uint8_t {
    kNone = 0,               // it ran: Child tells how it ended
    kNotFound = 0x02,        // Detail: 0, CheckPath's error 1..5, 7 no command processor
    kStartFailed = 0x03,     // Detail: the DOS error code
    kBadMedium = 0x05,       // Detail: 0
    kBadRedirection = 0x06,  // Detail: 0 malformed, else the file's DOS error code
  };

  static SwapResult Failed(Failure why, int detail) {
    SwapResult r;
    r.Why = why;
    r.Detail = static_cast<uint8_t>(detail & 0xFF);
    return r;
  }

  // The program ran (false also for a result no executor made).
  bool Ran() const { return Why == Failure::kNone && Child.Started; }
  // After a run: termination type * 256 + exit code (type 1: ended by a
  // signal); otherwise the failure * 256 + its detail.
  uint16_t Value() const {
    if (Why != Failure::kNone)
      return static_cast<uint16_t>((static_cast<unsigned>(Why) << 8) | Detail);
    return static_cast<uint16_t>(((Child.Termination & 0xFF) << 8) | (Child.ExitCode & 0xFF));
  }

  Failure Why = Failure::kNone;
  uint8_t Detail = 0;
  // The program's run as the platform saw it (Started false when it did
  // not run: its stop, last line and quota come from here).
  platform::ChildResult Child;
};

// Redirection names: [0] standard input, [1] output, [2] error; an output
// or error name starts with ">" when the file is appended to.
using RedirectionNames = std::array<std::string, 3>;

// Parses redirection from `start` ("<" or ">") on: "<in", ">out", ">>out",
// ">&err", ">&>err", each file name ending before ; , = + " [ ] | < >
// blank TAB (not "/": it separates directories on this platform). False
// for an empty name or a handle named twice. On success `arguments` is cut
// before `start`.
bool ParseRedirection(std::string& arguments, size_t start, RedirectionNames& names);

// Splits a command tail into program arguments as a DOS program's start-up
// code does: blanks and TABs separate, double quotes group (and are
// dropped), backslashes are plain characters.
std::vector<std::string> SplitTail(const std::string& tail);

// Runs `program` with `arguments`. `base` gives the standard handles the
// child gets unless redirection names others (-1: the door's own). The
// tail is passed whole: on POSIX there is no 126-character limit.
SwapResult ExecuteWithSwap(std::string program, std::string arguments, uint16_t media,
                           const platform::ChildStdio& base = {});
// The same with arguments that hold names the door supplied: each reaches
// the program as its host name, literally (never split at a blank, never
// unquoted, never taken as redirection or a wildcard), within the word it
// stands in; every file of a directory as words of their own. Redirection
// starts at the first "<" or ">" of the sysop's text. A batch file gets its
// arguments through the command processor with the names protected there. A
// name with no host counterpart starts nothing: 03xxh with its DOS error.
SwapResult ExecuteWithSwap(std::string program, const FilledCommand& arguments, uint16_t media,
                           const platform::ChildStdio& base = {});

}  // namespace owlgate

#endif  // OWLGATE_EXTERNAL_DIRECT_EXEC_H_
