// A shared file's read or write that fails for good, turned from a stop of
// the program into an error its caller handles.
//
// Outside a trap such a failure stops the door with exit code 2 (after the
// "READ/WRITE Error" line, shared_file.h). Inside one it unwinds, with
// nothing more read or written, to the trap's owner as a SharedFileError:
// every file is left exactly as a stop at that moment would have left it,
// which is the case the base's crash safety and check --repair are built
// for (base_repair.h), and the run goes on. Header locks that were taken on
// the way without a guard may still be held: the owner closes the files it
// was using (CloseShared gives back any nesting) before it uses them again.
//
// An import of replies saves each one inside a trap, so a full disk or an
// I/O error stops the import, not the door.
#ifndef OWLGATE_SHAREDFILE_FILE_ERROR_TRAP_H_
#define OWLGATE_SHAREDFILE_FILE_ERROR_TRAP_H_

#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace owlgate {

struct SharedFileError {
  bool Write = false;  // a write (else a read) failed
  platform::DosStatus Code;  // 101: disk full
  std::string Path;    // the file's DOS name
};

// Traps nest; the failure goes to the innermost owner's handler.
class SharedFileErrorTrap {
 public:
  SharedFileErrorTrap();
  ~SharedFileErrorTrap();
  SharedFileErrorTrap(const SharedFileErrorTrap&) = delete;
  SharedFileErrorTrap& operator=(const SharedFileErrorTrap&) = delete;
};

// Called by the byte transfers once a failure is for good: inside a trap
// it throws the SharedFileError; outside it returns, and the caller stops
// the program as before.
void RaiseIfTrapped(bool write, platform::DosStatus code, std::string_view path);

}  // namespace owlgate

#endif  // OWLGATE_SHAREDFILE_FILE_ERROR_TRAP_H_
