// Ways out of the program.
//
// One function stops the program: it runs the exit hooks in reverse order of
// installation (close the caller's line, close the user file, close the open
// message base, restore the terminal) and exits with the code. Every way out
// goes through it: quit, carrier loss, logoff, fatal data errors, and the
// run-time stop for an unchecked file error. SIGHUP and SIGTERM end the run
// like a lost carrier (the handler installed by InstallSignalHandlers
// records the signal; the door notices it at its next carrier check).
#ifndef OWLGATE_PLATFORM_EXIT_H_
#define OWLGATE_PLATFORM_EXIT_H_

#include <functional>
#include <string_view>

#include "platform/dos_error.h"

namespace owlgate::platform {

using ExitHook = std::function<void()>;

// Installs a hook; hooks run newest first. Returns an id for RemoveExitHook.
int AddExitHook(ExitHook hook);
void RemoveExitHook(int id);

// Runs the hooks (each at most once, even if a hook itself stops the
// program), flushes stdio and exits with `code` (modulo 256) through _exit:
// static objects are not destroyed, the hooks do all the closing.
[[noreturn]] void Terminate(int code);

// Tests and fuzz targets only: when set, Terminate runs the hooks as usual
// and then calls `interceptor` (which must not return: it throws or jumps
// back to its caller) instead of exiting. An empty function restores exiting.
void SetTerminateInterceptor(std::function<void(int)> interceptor);

// The run-time's stop for an unchecked file error: "Runtime error N" on
// standard error, then Terminate(N).
[[noreturn]] void RuntimeStop(int error_number);

// The check made after a file call that the door cannot go on without:
// returns when `status` is ok, otherwise RuntimeStop(its code).
void StopOnError(DosStatus status);
// The same for a call where one failure is an answer rather than an error
// (a short read at the end of a file, a file already gone): true when ok,
// false on `answer`, RuntimeStop(its code) on any other.
bool StopOnError(DosStatus status, DosError answer);

// Ignores SIGPIPE; makes SIGHUP and SIGTERM set the hang-up flag.
void InstallSignalHandlers();
// True once SIGHUP or SIGTERM arrived.
bool HangupSignalled();
// Clears the flag (tests that raise SIGHUP in-process).
void ResetHangupSignalForTest();

}  // namespace owlgate::platform

#endif  // OWLGATE_PLATFORM_EXIT_H_
